"""Variants of the kit's valid sample invoices, one change each: (name, base sample, text, replacement).
Each breaks one or a few rules; which ones is decided by the kit when the comparison runs."""

XR = 'xr-valid-01.14a.xml'
CEN = 'cen-CII_example5.xml'

VARIANTS = [
    # document level (BR-)
    ('no-invoice-number', XR, '<ram:ID>1234567</ram:ID>', '<ram:ID></ram:ID>'),
    ('type-code-unknown', XR, '<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode>999</ram:TypeCode>'),
    ('currency-unknown', XR, '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>', '<ram:InvoiceCurrencyCode>EURO</ram:InvoiceCurrencyCode>'),
    ('seller-without-name', XR, '<ram:Name>[Seller name]</ram:Name>', ''),
    ('buyer-without-name', XR, '<ram:Name>[Buyer name]</ram:Name>', ''),
    ('seller-country-unknown', XR, '<ram:CountryID>DE</ram:CountryID>', '<ram:CountryID>XX</ram:CountryID>'),
    ('line-without-name', XR, '<ram:Name>Beratung</ram:Name>', ''),
    ('line-without-quantity-unit', XR, '<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity>', '<ram:BilledQuantity unitCode="QQQ">33</ram:BilledQuantity>'),
    ('tax-representative-without-vat-id', XR, '<ram:ID schemeID="VA">DE124567</ram:ID>', ''),
    # totals (BR-CO-)
    ('line-total-off', XR, '<ram:LineTotalAmount>10781.25</ram:LineTotalAmount>', '<ram:LineTotalAmount>10781.26</ram:LineTotalAmount>'),
    ('tax-basis-total-off', XR, '<ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>', '<ram:TaxBasisTotalAmount>10782.25</ram:TaxBasisTotalAmount>'),
    ('grand-total-off', XR, '<ram:GrandTotalAmount>12829.69</ram:GrandTotalAmount>', '<ram:GrandTotalAmount>12829.70</ram:GrandTotalAmount>'),
    ('due-amount-off', XR, '<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', '<ram:DuePayableAmount>12000.00</ram:DuePayableAmount>'),
    ('vat-amount-off-by-two', XR, '<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>2050.44</ram:CalculatedAmount>'),
    ('vat-amount-off-by-cent', XR, '<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>2048.45</ram:CalculatedAmount>'),
    ('vat-total-currency-foreign', XR, '<ram:TaxTotalAmount currencyID="EUR">', '<ram:TaxTotalAmount currencyID="USD">'),
    # VAT categories
    ('vat-rate-zero-standard', XR, '<ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n                </ram:ApplicableTradeTax>\n                <ram:SpecifiedTradeSettlementLineMonetarySummation>', '<ram:RateApplicablePercent>0</ram:RateApplicablePercent>\n                </ram:ApplicableTradeTax>\n                <ram:SpecifiedTradeSettlementLineMonetarySummation>'),
    ('vat-breakdown-basis-off', XR, '<ram:BasisAmount>10781.25</ram:BasisAmount>', '<ram:BasisAmount>10700.00</ram:BasisAmount>'),
    ('line-category-zero-rated', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>Z</ram:CategoryCode>'),
    ('line-category-exempt', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>E</ram:CategoryCode>'),
    ('line-category-reverse-charge', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>AE</ram:CategoryCode>'),
    ('line-category-intra-community', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>K</ram:CategoryCode>'),
    ('line-category-export', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>G</ram:CategoryCode>'),
    ('line-category-not-subject', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>O</ram:CategoryCode>'),
    ('line-category-canary', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>L</ram:CategoryCode>'),
    ('line-category-ceuta', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>M</ram:CategoryCode>'),
    ('line-category-unknown', XR, '<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>X</ram:CategoryCode>'),
    # XRechnung (BR-DE-)
    ('no-seller-contact-phone', XR, '<ram:CompleteNumber>012 3456789</ram:CompleteNumber>', ''),
    ('no-seller-city', XR, '<ram:CityName>[Seller city]</ram:CityName>', ''),
    ('no-buyer-postcode', XR, '<ram:PostcodeCode>98765</ram:PostcodeCode>', ''),
    ('no-seller-contact-person', XR, '<ram:PersonName>Tim Tester</ram:PersonName>', ''),
    ('no-iban-for-transfer', XR, '<ram:IBANID>DE79000000001234567890</ram:IBANID>', ''),
    ('skonto-malformed', XR, '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>', '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode><ram:SpecifiedTradePaymentTerms><ram:Description>#SKONTO#TAGE=7#PROZENT=2#\n</ram:Description></ram:SpecifiedTradePaymentTerms>'),
    ('empty-element', XR, '<ram:PersonName>Tina Tester</ram:PersonName>', '<ram:PersonName></ram:PersonName>'),
    # schema and well-formedness
    ('unknown-element', XR, '<ram:BuyerReference>', '<ram:Unknown/><ram:BuyerReference>'),
    ('not-well-formed', XR, '</rsm:CrossIndustryInvoice>', ''),
    ('amount-not-numeric', XR, '<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', '<ram:DuePayableAmount>zwölf</ram:DuePayableAmount>'),
    # the EN 16931 example (no XRechnung identifier)
    ('cen-issue-date-format', CEN, 'format="102">', 'format="999">'),
    ('cen-guideline-removed', CEN, 'urn:cen.eu:en16931:2017', 'urn:example:unknown'),
]
