"""Variants of the kit's valid sample invoices: (name, base sample, edits). An edit replaces the first
occurrence of a text (every occurrence when it carries a third item). A variant breaks one rule, or
piles up independent faults to break many at once; which rules break is decided by the kit when the
comparison runs."""

XR = 'xr-valid-01.14a.xml'
CEN = 'cen-CII_example5.xml'

VARIANTS = [
    # document level (BR-)
    ('no-invoice-number', XR, [('<ram:ID>1234567</ram:ID>', '<ram:ID></ram:ID>')]),
    ('type-code-unknown', XR, [('<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode>999</ram:TypeCode>')]),
    ('currency-unknown', XR, [('<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>', '<ram:InvoiceCurrencyCode>EURO</ram:InvoiceCurrencyCode>')]),
    ('seller-without-name', XR, [('<ram:Name>[Seller name]</ram:Name>', '')]),
    ('buyer-without-name', XR, [('<ram:Name>[Buyer name]</ram:Name>', '')]),
    ('seller-country-unknown', XR, [('<ram:CountryID>DE</ram:CountryID>', '<ram:CountryID>XX</ram:CountryID>')]),
    ('line-without-name', XR, [('<ram:Name>Beratung</ram:Name>', '')]),
    ('line-without-quantity-unit', XR, [('<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity>', '<ram:BilledQuantity unitCode="QQQ">33</ram:BilledQuantity>')]),
    ('tax-representative-without-vat-id', XR, [('<ram:ID schemeID="VA">DE124567</ram:ID>', '')]),
    # totals (BR-CO-)
    ('line-total-off', XR, [('<ram:LineTotalAmount>10781.25</ram:LineTotalAmount>', '<ram:LineTotalAmount>10781.26</ram:LineTotalAmount>')]),
    ('tax-basis-total-off', XR, [('<ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>', '<ram:TaxBasisTotalAmount>10782.25</ram:TaxBasisTotalAmount>')]),
    ('grand-total-off', XR, [('<ram:GrandTotalAmount>12829.69</ram:GrandTotalAmount>', '<ram:GrandTotalAmount>12829.70</ram:GrandTotalAmount>')]),
    ('due-amount-off', XR, [('<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', '<ram:DuePayableAmount>12000.00</ram:DuePayableAmount>')]),
    ('vat-amount-off-by-two', XR, [('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>2050.44</ram:CalculatedAmount>')]),
    ('vat-amount-off-by-cent', XR, [('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>2048.45</ram:CalculatedAmount>')]),
    ('vat-total-currency-foreign', XR, [('<ram:TaxTotalAmount currencyID="EUR">', '<ram:TaxTotalAmount currencyID="USD">')]),
    # VAT categories
    ('vat-rate-zero-standard', XR, [('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n                </ram:ApplicableTradeTax>\n                <ram:SpecifiedTradeSettlementLineMonetarySummation>', '<ram:RateApplicablePercent>0</ram:RateApplicablePercent>\n                </ram:ApplicableTradeTax>\n                <ram:SpecifiedTradeSettlementLineMonetarySummation>')]),
    ('vat-breakdown-basis-off', XR, [('<ram:BasisAmount>10781.25</ram:BasisAmount>', '<ram:BasisAmount>10700.00</ram:BasisAmount>')]),
    ('line-category-zero-rated', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>Z</ram:CategoryCode>')]),
    ('line-category-exempt', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>E</ram:CategoryCode>')]),
    ('line-category-reverse-charge', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>AE</ram:CategoryCode>')]),
    ('line-category-intra-community', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>K</ram:CategoryCode>')]),
    ('line-category-export', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>G</ram:CategoryCode>')]),
    ('line-category-not-subject', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>O</ram:CategoryCode>')]),
    ('line-category-canary', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>L</ram:CategoryCode>')]),
    ('line-category-ceuta', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>M</ram:CategoryCode>')]),
    ('line-category-unknown', XR, [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>X</ram:CategoryCode>')]),
    # XRechnung (BR-DE-)
    ('no-seller-contact-phone', XR, [('<ram:CompleteNumber>012 3456789</ram:CompleteNumber>', '')]),
    ('no-seller-city', XR, [('<ram:CityName>[Seller city]</ram:CityName>', '')]),
    ('no-buyer-postcode', XR, [('<ram:PostcodeCode>98765</ram:PostcodeCode>', '')]),
    ('no-seller-contact-person', XR, [('<ram:PersonName>Tim Tester</ram:PersonName>', '')]),
    ('no-iban-for-transfer', XR, [('<ram:IBANID>DE79000000001234567890</ram:IBANID>', '')]),
    ('skonto-malformed', XR, [('<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>', '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode><ram:SpecifiedTradePaymentTerms><ram:Description>#SKONTO#TAGE=7#PROZENT=2#\n</ram:Description></ram:SpecifiedTradePaymentTerms>')]),
    ('empty-element', XR, [('<ram:PersonName>Tina Tester</ram:PersonName>', '<ram:PersonName></ram:PersonName>')]),
    # rules whose context names several paths at once: a fault on any one of them is found
    ('article-number-scheme-name', XR, [('<ram:Name>Beratung</ram:Name>', '<ram:SellerAssignedID schemeName="Katalog">A-1</ram:SellerAssignedID><ram:Name>Beratung</ram:Name>')]),
    ('line-id-scheme-agency', XR, [('<ram:LineID>1</ram:LineID>', '<ram:LineID schemeAgencyID="9">1</ram:LineID>')]),
    # schema and well-formedness
    ('unknown-element', XR, [('<ram:BuyerReference>', '<ram:Unknown/><ram:BuyerReference>')]),
    ('not-well-formed', XR, [('</rsm:CrossIndustryInvoice>', '')]),
    ('amount-not-numeric', XR, [('<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', '<ram:DuePayableAmount>zwölf</ram:DuePayableAmount>')]),
    # the EN 16931 example (no XRechnung identifier)
    ('cen-issue-date-format', CEN, [('format="102">', 'format="999">')]),
    ('cen-basis-quantity-unit-unknown', CEN, [('<ram:BasisQuantity unitCode="C62">1</ram:BasisQuantity>', '<ram:BasisQuantity unitCode="QQQ">1</ram:BasisQuantity>')]),
    ('cen-guideline-removed', CEN, [('urn:cen.eu:en16931:2017', 'urn:example:unknown')]),
]

# Snippets the pile-up variants insert.
LINE1_END = '<ram:LineTotalAmount>4743.75</ram:LineTotalAmount>'
SETTLEMENT = '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>'
SUMMATION = '<ram:SpecifiedTradeSettlementHeaderMonetarySummation>'
SELLER = '<ram:SellerTradeParty>'
AGREEMENT_END = '</ram:ApplicableHeaderTradeAgreement>'
PRODUCT_NAME = '<ram:Name>Beratung</ram:Name>'
HEADER_TAX_END = '<ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n            </ram:ApplicableTradeTax>'


def document_charge(indicator, category='S', rate='19', amount='<ram:ActualAmount>10.00</ram:ActualAmount>',
                    reason='<ram:Reason>Fracht</ram:Reason>'):
    tax = '<ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>%s</ram:CategoryCode>%s</ram:CategoryTradeTax>' % (
        category, '<ram:RateApplicablePercent>%s</ram:RateApplicablePercent>' % rate if rate is not None else '')
    return ('<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>%s</udt:Indicator></ram:ChargeIndicator>'
            '%s%s%s</ram:SpecifiedTradeAllowanceCharge>' % (indicator, amount, reason, tax if category else ''))


def all_lines_and_breakdown(category, rate):
    """Every S/19 of the sample (both lines and the breakdown) becomes category/rate."""
    return [('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>%s</ram:CategoryCode>' % category, 'all'),
            ('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>',
             '<ram:RateApplicablePercent>%s</ram:RateApplicablePercent>' % rate, 'all')]


def category_pile(category, rate):
    """A VAT category with a rate it must not have, a tax amount, no exemption reason, document level
    allowance and charge in it, and no VAT identifiers of the seller or its representative."""
    return all_lines_and_breakdown(category, rate) + [
        ('<ram:ID schemeID="VA">ATU123456789</ram:ID>', ''),
        ('<ram:ID schemeID="VA">DE124567</ram:ID>', ''),
        ('<ram:ID schemeID="VA">DE12345ABC</ram:ID>', ''),
        (SETTLEMENT + '\n', SETTLEMENT + document_charge('true', category, rate) + document_charge('false', category, rate)),
        ('<ram:BillingSpecifiedPeriod>', '<ram:BillingSpecifiedPeriod><ram:Description>x</ram:Description>'),
    ]


PILE_UPS = [
    ('pile-document', XR, [
        ('<ram:ID>1234567</ram:ID>', ''),
        ('<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode name="x" listURI="u" listID="1001" listAgencyID="6" listVersionID="1">380</ram:TypeCode>'),
        ('<rsm:CrossIndustryInvoice ', '<rsm:CrossIndustryInvoice languageID="de" languageLocaleID="de-DE" '),
        ('<udt:DateTimeString format="102">20180413</udt:DateTimeString>', '<udt:DateTimeString format="102">20181341</udt:DateTimeString>'),
        (SETTLEMENT, SETTLEMENT.replace('EUR', 'EUR') + '<ram:PaymentReference>zweite</ram:PaymentReference>'),
    ]),
    ('pile-specification-missing', XR, [
        ('<ram:GuidelineSpecifiedDocumentContextParameter>\n            <ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>\n        </ram:GuidelineSpecifiedDocumentContextParameter>', ''),
        ('<ram:TypeCode>380</ram:TypeCode>', ''),
        ('<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>', ''),
    ]),
    ('pile-parties', XR, [
        ('<ram:Name>[Seller name]</ram:Name>', ''),
        ('<ram:PostalTradeAddress>\n                    <ram:PostcodeCode>12345</ram:PostcodeCode>\n                    <ram:CityName>[Seller city]</ram:CityName>\n                    <ram:CountryID>DE</ram:CountryID>\n                </ram:PostalTradeAddress>', ''),
        ('<ram:URIID schemeID="EM">seller@email.de</ram:URIID>', '<ram:URIID>seller@email.de</ram:URIID>'),
        ('<ram:URIID schemeID="EM">buyer@info.de</ram:URIID>', '<ram:URIID>buyer@info.de</ram:URIID>'),
        ('<ram:CityName>[Buyer city]</ram:CityName>\n                    <ram:CountryID>DE</ram:CountryID>', '<ram:CityName>[Buyer city]</ram:CityName><ram:PostOfficeBox>1</ram:PostOfficeBox><ram:BuildingName>B</ram:BuildingName><ram:StreetName>S</ram:StreetName><ram:CountryName>D</ram:CountryName><ram:AttentionOf>A</ram:AttentionOf><ram:BuildingNumber>1</ram:BuildingNumber>'),
        ('<ram:Name>[Seller tax representative name]</ram:Name>', ''),
        ('<ram:CountryID>DE</ram:CountryID>\n                </ram:PostalTradeAddress>\n                <ram:SpecifiedTaxRegistration>\n                    <ram:ID schemeID="VA">DE124567</ram:ID>', '</ram:PostalTradeAddress>\n                <ram:SpecifiedTaxRegistration>\n                    <ram:ID schemeID="VA">DE124567</ram:ID>'),
        ('<ram:Name>[Payee name]</ram:Name>', ''),
        ('<ram:CountryID>DE</ram:CountryID>\n                    <ram:CountrySubDivisionName>Bayern</ram:CountrySubDivisionName>', '<ram:CountrySubDivisionName>Bayern</ram:CountrySubDivisionName>'),
    ]),
    ('pile-buyer-without-address', XR, [
        ('<ram:PostalTradeAddress>\n                    <ram:PostcodeCode>98765</ram:PostcodeCode>\n                    <ram:CityName>[Buyer city]</ram:CityName>\n                    <ram:CountryID>DE</ram:CountryID>\n                </ram:PostalTradeAddress>', ''),
        ('<ram:PostalTradeAddress>\n                    <ram:CountryID>DE</ram:CountryID>\n                </ram:PostalTradeAddress>', ''),
        ('<ram:DefinedTradeContact>', '<ram:DefinedTradeContact><ram:PersonName>Zweiter</ram:PersonName></ram:DefinedTradeContact><ram:DefinedTradeContact>'),
    ]),
    ('pile-lines', XR, [
        ('<ram:LineID>1</ram:LineID>', ''),
        ('<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity>', '<ram:BilledQuantity unitCodeListID="x" unitCodeListAgencyID="6" unitCodeListAgencyName="n">33</ram:BilledQuantity>'),
        ('<ram:ChargeAmount>143.75</ram:ChargeAmount>', '<ram:ChargeAmount>-143.75</ram:ChargeAmount>'),
        (PRODUCT_NAME, '<ram:GlobalID>4000001123452</ram:GlobalID><ram:SellerAssignedID schemeName="a" schemeAgencyName="b" schemeDataURI="c" schemeURI="d" schemeID="e" schemeAgencyID="f" schemeVersionID="g">A1</ram:SellerAssignedID>' + PRODUCT_NAME +
         '<ram:ApplicableProductCharacteristic><ram:Description>Farbe</ram:Description></ram:ApplicableProductCharacteristic>'
         '<ram:DesignatedProductClassification><ram:ClassCode>12</ram:ClassCode></ram:DesignatedProductClassification>'
         '<ram:OriginTradeCountry></ram:OriginTradeCountry>'),
        ('<ram:SpecifiedLineTradeSettlement>', '<ram:SpecifiedLineTradeSettlement><ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format="102">20180413</udt:DateTimeString></ram:StartDateTime><ram:EndDateTime><udt:DateTimeString format="102">20180401</udt:DateTimeString></ram:EndDateTime></ram:BillingSpecifiedPeriod>'
         '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator></ram:SpecifiedTradeAllowanceCharge>'
         '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator></ram:SpecifiedTradeAllowanceCharge>'),
        ('<ram:Name>Beratung</ram:Name>\n            </ram:SpecifiedTradeProduct>\n            <ram:SpecifiedLineTradeAgreement>\n                <ram:NetPriceProductTradePrice>\n                    <ram:ChargeAmount>143.75</ram:ChargeAmount>\n                </ram:NetPriceProductTradePrice>',
         '<ram:Name>Beratung</ram:Name>\n            </ram:SpecifiedTradeProduct>\n            <ram:SpecifiedLineTradeAgreement><ram:GrossPriceProductTradePrice><ram:ChargeAmount>-1</ram:ChargeAmount></ram:GrossPriceProductTradePrice>'),
        ('<ram:BilledQuantity unitCode="XPP">42</ram:BilledQuantity>', ''),
        ('<ram:LineTotalAmount>6037.5</ram:LineTotalAmount>', ''),
    ]),
    ('pile-document-allowances', XR, [
        (SETTLEMENT + '\n', SETTLEMENT
         + '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:BasisAmount>1.234</ram:BasisAmount></ram:SpecifiedTradeAllowanceCharge>'
         + '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator><ram:BasisAmount>1.234</ram:BasisAmount></ram:SpecifiedTradeAllowanceCharge>'
         + '<ram:SpecifiedTradeAllowanceCharge><ram:ActualAmount>1.001</ram:ActualAmount><ram:ActualAmount>2</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge>'
         + document_charge('false', amount='<ram:ActualAmount>1.005</ram:ActualAmount>') + document_charge('true', amount='<ram:ActualAmount>2.005</ram:ActualAmount>')),
    ]),
    ('pile-totals-missing', XR, [
        ('<ram:LineTotalAmount>10781.25</ram:LineTotalAmount>', ''),
        ('<ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>', ''),
        ('<ram:GrandTotalAmount>12829.69</ram:GrandTotalAmount>', ''),
        ('<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', ''),
    ]),
    ('pile-totals-doubled', XR, [
        (SUMMATION, SUMMATION + ''.join('<ram:%s>1</ram:%s><ram:%s>1</ram:%s>' % (n, n, n, n) for n in (
            'InformationAmount', 'TotalDiscountAmount', 'TotalAllowanceChargeAmount', 'RetailValueExcludingTaxInformationAmount',
            'TotalDepositFeeInformationAmount', 'ProductValueExcludingTobaccoTaxInformationAmount', 'TotalRetailValueInformationAmount',
            'GrossLineTotalAmount', 'NetLineTotalAmount', 'NetIncludingTaxesLineTotalAmount'))),
    ]),
    ('pile-totals-decimals', XR, [
        ('<ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>', '<ram:ChargeTotalAmount>0.001</ram:ChargeTotalAmount><ram:AllowanceTotalAmount>0.001</ram:AllowanceTotalAmount><ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>'),
        ('<ram:TaxTotalAmount currencyID="EUR">2048.44</ram:TaxTotalAmount>', '<ram:TaxTotalAmount currencyID="EUR">2048.441</ram:TaxTotalAmount><ram:TaxTotalAmount currencyID="USD">1.001</ram:TaxTotalAmount>'),
        ('<ram:DuePayableAmount>', '<ram:TotalPrepaidAmount>0.001</ram:TotalPrepaidAmount><ram:RoundingAmount>0.001</ram:RoundingAmount><ram:DuePayableAmount>'),
        (SETTLEMENT, '<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>' + SETTLEMENT),
    ]),
    ('pile-decimals', XR, [
        ('<ram:LineTotalAmount>4743.75</ram:LineTotalAmount>', '<ram:LineTotalAmount>4743.751</ram:LineTotalAmount>'),
        ('<ram:BasisAmount>10781.25</ram:BasisAmount>', '<ram:BasisAmount>10781.251</ram:BasisAmount>'),
        ('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>2048.441</ram:CalculatedAmount>'),
        ('<ram:LineTotalAmount>10781.25</ram:LineTotalAmount>', '<ram:LineTotalAmount currencyID="EUR">10781.251</ram:LineTotalAmount>'),
        ('<ram:TaxBasisTotalAmount>10781.25</ram:TaxBasisTotalAmount>', '<ram:TaxBasisTotalAmount>10781.251</ram:TaxBasisTotalAmount>'),
        ('<ram:GrandTotalAmount>12829.69</ram:GrandTotalAmount>', '<ram:GrandTotalAmount currencyCodeListVersionID="1">12829.691</ram:GrandTotalAmount>'),
        ('<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>', '<ram:DuePayableAmount>12829.691</ram:DuePayableAmount>'),
        (SETTLEMENT, '<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>' + SETTLEMENT),
    ]),
    ('pile-vat-breakdown', XR, [
        (HEADER_TAX_END, HEADER_TAX_END
         + '<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>7</ram:RateApplicablePercent><ram:TaxPointDate><udt:DateString format="102">20180413</udt:DateString></ram:TaxPointDate><ram:DueDateTypeCode>5</ram:DueDateTypeCode></ram:ApplicableTradeTax>'
         + '<ram:ApplicableTradeTax><ram:CalculatedAmount>0</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>0</ram:BasisAmount><ram:TaxPointDate><udt:DateString format="102">20180413</udt:DateString></ram:TaxPointDate><ram:DueDateTypeCode>29</ram:DueDateTypeCode></ram:ApplicableTradeTax>'
         + '<ram:ApplicableTradeTax><ram:CalculatedAmount>0</ram:CalculatedAmount><ram:TypeCode>GST</ram:TypeCode><ram:BasisAmount>0</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode></ram:ApplicableTradeTax>'),
    ]),
    ('pile-payment', XR, [
        ('<ram:TypeCode>58</ram:TypeCode>', ''),
        (SETTLEMENT, SETTLEMENT + '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>48</ram:TypeCode><ram:ApplicableTradeSettlementFinancialCard><ram:ID>12345678901234</ram:ID></ram:ApplicableTradeSettlementFinancialCard></ram:SpecifiedTradeSettlementPaymentMeans>'
         '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>'
         '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>30</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:AccountName>x</ram:AccountName></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>'),
        ('<ram:EndDateTime>\n                    <udt:DateTimeString format="102">20180413</udt:DateTimeString>', '<ram:EndDateTime>\n                    <udt:DateTimeString format="102">20180401</udt:DateTimeString>'),
        ('<ram:DueDateDateTime>', '<ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID><ram:DueDateDateTime>'),
    ]),
    ('pile-references', XR, [
        (AGREEMENT_END, '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID></ram:IssuerAssignedID><ram:URIID>u</ram:URIID><ram:StatusCode>1</ram:StatusCode><ram:CopyIndicator><udt:Indicator>true</udt:Indicator></ram:CopyIndicator><ram:TypeCode>130</ram:TypeCode><ram:Name>n</ram:Name><ram:ReferenceTypeCode>XXX</ram:ReferenceTypeCode></ram:AdditionalReferencedDocument>'
         '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode><ram:AttachmentBinaryObject mimeCode="application/zip" filename="a.zip">AA==</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>'
         '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>B</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode><ram:AttachmentBinaryObject mimeCode="application/pdf" filename="a.zip">AA==</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>'
         '<ram:ContractReferencedDocument><ram:IssuerAssignedID>C</ram:IssuerAssignedID><ram:GlobalID>g</ram:GlobalID><ram:RevisionID>1</ram:RevisionID></ram:ContractReferencedDocument>' + AGREEMENT_END),
        ('<ram:IncludedNote>', '<ram:IncludedNote><ram:Content>a</ram:Content><ram:SubjectCode>ZZZZ</ram:SubjectCode></ram:IncludedNote><ram:IncludedNote>'),
        ('<ram:DueDateDateTime>', '<ram:Description>#SKONTO#TAGE=7#PROZENT=2.00#</ram:Description><ram:DueDateDateTime>'),
        (SUMMATION, '<ram:InvoiceReferencedDocument><ram:FormattedIssueDateTime><qdt:DateTimeString format="102">20180101</qdt:DateTimeString></ram:FormattedIssueDateTime></ram:InvoiceReferencedDocument>' + SUMMATION, 'all'),
    ]),
    ('pile-code-lists', CEN, [
        ('<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode>1</ram:TypeCode>'),
        ('currencyID="DKK"', 'currencyID="XYZ"'),
        ('<ram:InvoiceCurrencyCode>DKK</ram:InvoiceCurrencyCode>', '<ram:TaxCurrencyCode>XYZ</ram:TaxCurrencyCode><ram:InvoiceCurrencyCode>DKK</ram:InvoiceCurrencyCode>'),
        ('<ram:CountryID>DK</ram:CountryID>', '<ram:CountryID>QQ</ram:CountryID>'),
        ('<ram:TypeCode>58</ram:TypeCode>', '<ram:TypeCode>77</ram:TypeCode>'),
        ('<ram:ReasonCode>', '<ram:ReasonCode>QQQ</ram:ReasonCode><ram:ReasonCode>', 'all'),
        ('unitCode="', 'unitCode="QQ', 'all'),
        ('<ram:Name>Printing paper</ram:Name>', '<ram:OriginTradeCountry><ram:ID>QQ</ram:ID></ram:OriginTradeCountry><ram:DesignatedProductClassification><ram:ClassCode listID="QQ">1</ram:ClassCode></ram:DesignatedProductClassification><ram:Name>Printing paper</ram:Name>'),
    ]),
    ('pile-code-lists-2', CEN, [
        ('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>Q</ram:CategoryCode>', 'all'),
        ('<ram:ApplicableHeaderTradeDelivery>', '<ram:ApplicableHeaderTradeDelivery><ram:ShipToTradeParty><ram:GlobalID schemeID="9999">1</ram:GlobalID><ram:URIUniversalCommunication><ram:URIID schemeID="QQ">x</ram:URIID></ram:URIUniversalCommunication></ram:ShipToTradeParty>'),
        ('<ram:ApplicableTradeTax>', '<ram:ApplicableTradeTax><ram:ExemptionReasonCode>VATEX-QQ</ram:ExemptionReasonCode><ram:DueDateTypeCode>99</ram:DueDateTypeCode>'),
    ]),
    ('pile-xrechnung', XR, [
        ('<ram:DefinedTradeContact>\n                    <ram:PersonName>Tim Tester</ram:PersonName>\n                    <ram:TelephoneUniversalCommunication>\n                        <ram:CompleteNumber>012 3456789</ram:CompleteNumber>\n                    </ram:TelephoneUniversalCommunication>\n                    <ram:EmailURIUniversalCommunication>\n                        <ram:URIID>tim.tester@test.com</ram:URIID>\n                    </ram:EmailURIUniversalCommunication>\n                </ram:DefinedTradeContact>', ''),
        ('<ram:PostcodeCode>12345</ram:PostcodeCode>', ''),
        ('<ram:CityName>[Buyer city]</ram:CityName>', ''),
        ('<ram:PostcodeCode>98765</ram:PostcodeCode>\n                    <ram:LineOne>', '<ram:LineOne>'),
        ('<ram:CityName>[Deliver to city]</ram:CityName>', ''),
        ('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n            </ram:ApplicableTradeTax>', '</ram:ApplicableTradeTax>'),
        ('<ram:ID schemeID="VA">ATU123456789</ram:ID>', ''),
        ('<ram:SellerTaxRepresentativeTradeParty>', '<ram:SellerTaxRepresentativeTradeParty>'),
        (SETTLEMENT, '<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID>' + SETTLEMENT),
        ('<ram:NetPriceProductTradePrice>\n                    <ram:ChargeAmount>143.75</ram:ChargeAmount>',
         '<ram:GrossPriceProductTradePrice><ram:ChargeAmount>150</ram:ChargeAmount><ram:BasisQuantity unitCode="C62">2</ram:BasisQuantity><ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount></ram:AppliedTradeAllowanceCharge></ram:GrossPriceProductTradePrice><ram:NetPriceProductTradePrice>\n                    <ram:ChargeAmount>143.75</ram:ChargeAmount><ram:BasisQuantity unitCode="H87">1</ram:BasisQuantity>'),
    ]),
    ('pile-xrechnung-payment', XR, [
        ('<ram:TypeCode>58</ram:TypeCode>', '<ram:TypeCode>59</ram:TypeCode><ram:ApplicableTradeSettlementFinancialCard><ram:ID>1234</ram:ID></ram:ApplicableTradeSettlementFinancialCard>'),
        ('<ram:SpecifiedTradeSettlementPaymentMeans>', '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>54</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans><ram:SpecifiedTradeSettlementPaymentMeans>'),
        ('<ram:SpecifiedTradeSettlementPaymentMeans>', '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>30</ram:TypeCode><ram:ApplicableTradeSettlementFinancialCard><ram:ID>1234</ram:ID></ram:ApplicableTradeSettlementFinancialCard></ram:SpecifiedTradeSettlementPaymentMeans><ram:SpecifiedTradeSettlementPaymentMeans>'),
    ]),
    ('pile-xrechnung-extension', 'xr-extension-04.05a.xml', [
        ('<ram:LineID>', '<ram:ParentLineID>1</ram:ParentLineID><ram:LineID>'),
        ('schemeID="', 'schemeID="QQ', 'all'),
        ('<ram:ApplicableHeaderTradeDelivery>', '<ram:ApplicableHeaderTradeDelivery><ram:ShipToTradeParty><ram:GlobalID schemeID="QQ">1</ram:GlobalID></ram:ShipToTradeParty>'),
    ]),
    ('pile-cvd', XR, [
        ('urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0', 'urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#compliant#urn:xeinkauf.de:kosit:xrechnung:cvd_0.9'),
        (PRODUCT_NAME, PRODUCT_NAME + '<ram:ApplicableProductCharacteristic><ram:Description>cva</ram:Description><ram:Value>dirty</ram:Value></ram:ApplicableProductCharacteristic><ram:ApplicableProductCharacteristic><ram:Description>cva</ram:Description><ram:Value>clean</ram:Value></ram:ApplicableProductCharacteristic>'),
        (PRODUCT_NAME, PRODUCT_NAME + '<ram:DesignatedProductClassification><ram:ClassCode listID="CVD">Q1</ram:ClassCode></ram:DesignatedProductClassification><ram:DesignatedProductClassification><ram:ClassCode listID="QQQ">1</ram:ClassCode></ram:DesignatedProductClassification>'),
    ]),
] + [('pile-category-' + c, XR, category_pile(c, r)) for c, r in
     (('Z', '19'), ('E', '19'), ('AE', '19'), ('K', '19'), ('G', '19'), ('O', '19'), ('L', '-1'), ('M', '-1'), ('S', '0'), ('B', '19'))]

VARIANTS += PILE_UPS


def header_breakdown(basis, extra=''):
    return [('<ram:TypeCode>VAT</ram:TypeCode>\n                <ram:BasisAmount>10781.25</ram:BasisAmount>',
             '<ram:TypeCode>VAT</ram:TypeCode>%s\n                <ram:BasisAmount>%s</ram:BasisAmount>' % (extra, basis))]


MORE_PILE_UPS = [
    ('pile-no-lines', XR, [
        ('<ram:IncludedSupplyChainTradeLineItem>', '<ram:Removed>', 'all'),
        ('</ram:IncludedSupplyChainTradeLineItem>', '</ram:Removed>', 'all'),
    ]),
    ('pile-no-breakdown-no-payment', XR, [
        ('<ram:ApplicableTradeTax>\n                <ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:Removed>\n                <ram:CalculatedAmount>2048.44</ram:CalculatedAmount>'),
        (HEADER_TAX_END, '<ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n            </ram:Removed>'),
        ('<ram:SpecifiedTradeSettlementPaymentMeans>', '<ram:Removed>'),
        ('</ram:SpecifiedTradeSettlementPaymentMeans>', '</ram:Removed>'),
    ]),
    ('pile-consistency', XR, [
        ('<ram:TypeCode>VAT</ram:TypeCode>\n                    <ram:CategoryCode>S</ram:CategoryCode>', '<ram:TypeCode>VAT</ram:TypeCode>'),
        ('<ram:ID schemeID="VA">ATU123456789</ram:ID>', '<ram:ID schemeID="VA">XX123456789</ram:ID>'),
        ('<ram:StartDateTime>\n                    <udt:DateTimeString format="102">20180413</udt:DateTimeString>\n                </ram:StartDateTime>\n                <ram:EndDateTime>\n                    <udt:DateTimeString format="102">20180413</udt:DateTimeString>\n                </ram:EndDateTime>', ''),
        ('<ram:SpecifiedLineTradeSettlement>', '<ram:SpecifiedLineTradeSettlement><ram:BillingSpecifiedPeriod></ram:BillingSpecifiedPeriod>'),
        (SETTLEMENT + '\n', SETTLEMENT + '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>0</ram:ActualAmount><ram:ReasonCode>95</ram:ReasonCode><ram:Reason>Fracht</ram:Reason><ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>'),
    ]),
    ('pile-seller-unidentified', XR, [
        ('<ram:SpecifiedLegalOrganization>\n                    <ram:ID>HRB 123</ram:ID>\n                </ram:SpecifiedLegalOrganization>', ''),
        ('<ram:ID schemeID="VA">ATU123456789</ram:ID>', ''),
        ('<ram:ID schemeID="VA">DE124567</ram:ID>', ''),
    ]),
    ('pile-breakdown-other-category', XR, [
        ('<ram:CategoryCode>S</ram:CategoryCode>\n                <ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n            </ram:ApplicableTradeTax>',
         '<ram:CategoryCode>Z</ram:CategoryCode>\n                <ram:RateApplicablePercent>0</ram:RateApplicablePercent>\n            </ram:ApplicableTradeTax>'),
    ]),
    ('pile-not-subject-mixed', XR, [
        ('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>O</ram:CategoryCode>'),
        (HEADER_TAX_END, HEADER_TAX_END + '<ram:ApplicableTradeTax><ram:CalculatedAmount>5</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>1</ram:BasisAmount><ram:CategoryCode>O</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>'),
        (SETTLEMENT + '\n', SETTLEMENT + document_charge('true', 'O', '19') + document_charge('false', 'O', '19')),
    ]),
    ('pile-code-lists-3', CEN, [
        ('<ram:GlobalID schemeID="0088">5790000436057</ram:GlobalID>', '<ram:GlobalID schemeID="9999">5790000436057</ram:GlobalID>'),
        ('<ram:TypeCode>58</ram:TypeCode>', '<ram:TypeCode>ZZ9</ram:TypeCode>'),
        ('<ram:ID>Project345</ram:ID>', '<ram:ID schemeID="9999">Project345</ram:ID>'),
    ]),
    ('pile-cvd-without-cva', XR, [
        ('urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0', 'urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#compliant#urn:xeinkauf.de:kosit:xrechnung:cvd_0.9'),
    ]),
    ('pile-extension-ids', 'xr-extension-04.05a.xml', [
        ('<ram:LineID>', '<ram:LineID>'),
        ('<ram:GlobalID schemeID="XR03">123456789</ram:GlobalID>', '<ram:ID schemeID="QQ">1</ram:ID>'),
        ('</ram:ApplicableHeaderTradeAgreement>', '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode><ram:AttachmentBinaryObject mimeCode="application/zip" filename="a.zip">AA==</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument></ram:ApplicableHeaderTradeAgreement>'),
    ]),
    ('pile-data-types', XR, [
        ('<ram:BillingSpecifiedPeriod>', '<ram:BillingSpecifiedPeriod><ram:DurationMeasure>1</ram:DurationMeasure><ram:InclusiveIndicator><udt:Indicator>true</udt:Indicator></ram:InclusiveIndicator>'
         '<ram:CompleteDateTime><udt:DateTimeString format="102">20180413</udt:DateTimeString></ram:CompleteDateTime><ram:OpenIndicator><udt:Indicator>true</udt:Indicator></ram:OpenIndicator>'
         '<ram:SeasonCode>1</ram:SeasonCode><ram:ID>1</ram:ID><ram:Name>n</ram:Name><ram:SequenceNumeric>1</ram:SequenceNumeric><ram:StartDateFlexibilityCode>1</ram:StartDateFlexibilityCode>'
         '<ram:ContinuousIndicator><udt:Indicator>true</udt:Indicator></ram:ContinuousIndicator><ram:PurposeCode>1</ram:PurposeCode>'),
        ('<udt:DateTimeString format="102">20180413</udt:DateTimeString>\n                </ram:StartDateTime>', '<udt:DateTime>2018-04-13T00:00:00</udt:DateTime>\n                </ram:StartDateTime>'),
        ('<udt:DateTimeString format="102">20180413</udt:DateTimeString>\n                </ram:EndDateTime>', '<udt:DateTime>2018-04-13T00:00:00</udt:DateTime>\n                </ram:EndDateTime>'),
        ('<ram:CityName>[Seller city]</ram:CityName>', '<ram:CityName>[Seller city]</ram:CityName><ram:ID>1</ram:ID><ram:LineFour>4</ram:LineFour><ram:LineFive>5</ram:LineFive><ram:CitySubDivisionName>c</ram:CitySubDivisionName>'
         '<ram:CountrySubDivisionID>c</ram:CountrySubDivisionID><ram:CareOf>c</ram:CareOf><ram:DepartmentName>d</ram:DepartmentName><ram:AdditionalStreetName>a</ram:AdditionalStreetName>'),
        ('<ram:ID>138</ram:ID>', '<ram:ID schemeName="a" schemeAgencyName="b" schemeDataURI="c" schemeURI="d">138</ram:ID>'),
        ('<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity>', '<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity><ram:ChargeFreeQuantity unitCode="XPP">1</ram:ChargeFreeQuantity>'),
        (AGREEMENT_END, '<ram:ContractReferencedDocument><ram:IssuerAssignedID>C</ram:IssuerAssignedID><ram:TypeCode>1</ram:TypeCode><ram:AttachmentBinaryObject mimeCode="application/pdf" filename="c.pdf">AA==</ram:AttachmentBinaryObject>'
         '<ram:Information>i</ram:Information><ram:ReferenceTypeCode>ON</ram:ReferenceTypeCode><ram:SectionName>s</ram:SectionName><ram:PreviousRevisionID>1</ram:PreviousRevisionID>'
         '<ram:FormattedIssueDateTime><qdt:DateTimeString format="102">20180101</qdt:DateTimeString></ram:FormattedIssueDateTime><ram:EffectiveSpecifiedPeriod></ram:EffectiveSpecifiedPeriod>'
         '<ram:IssuerTradeParty><ram:Name>x</ram:Name></ram:IssuerTradeParty><ram:AttachedSpecifiedBinaryFile></ram:AttachedSpecifiedBinaryFile></ram:ContractReferencedDocument>' + AGREEMENT_END),
        ('<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode listID="1001" listAgencyID="6" listVersionID="1">380</ram:TypeCode>'),
    ]),
    ('pile-cardinality', XR, [
        (PRODUCT_NAME, PRODUCT_NAME + '<ram:ApplicableProductCharacteristic><ram:Value>rot</ram:Value></ram:ApplicableProductCharacteristic>'),
        ('<ram:CompleteNumber>0800 123456</ram:CompleteNumber>\n                    </ram:TelephoneUniversalCommunication>\n                    <ram:EmailURIUniversalCommunication>\n                        <ram:URIID>tester@test.de</ram:URIID>\n                    </ram:EmailURIUniversalCommunication>\n                </ram:DefinedTradeContact>',
         '<ram:CompleteNumber>0800 123456</ram:CompleteNumber>\n                    </ram:TelephoneUniversalCommunication>\n                    <ram:EmailURIUniversalCommunication>\n                        <ram:URIID>tester@test.de</ram:URIID>\n                    </ram:EmailURIUniversalCommunication>\n                </ram:DefinedTradeContact><ram:DefinedTradeContact><ram:PersonName>Zweite</ram:PersonName></ram:DefinedTradeContact>'),
        ('<ram:URIUniversalCommunication>', '<ram:URIUniversalCommunication><ram:URIID schemeID="EM">a@b.de</ram:URIID></ram:URIUniversalCommunication><ram:URIUniversalCommunication>', 'all'),
        ('<ram:TypeCode>58</ram:TypeCode>', '<ram:TypeCode>58</ram:TypeCode><ram:Information>a</ram:Information>'),
        (SETTLEMENT, SETTLEMENT + '<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode><ram:Information>b</ram:Information><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>'),
    ]),
    ('pile-price-cardinality', XR, [
        ('<ram:NetPriceProductTradePrice>\n                    <ram:ChargeAmount>143.75</ram:ChargeAmount>\n                </ram:NetPriceProductTradePrice>',
         '<ram:GrossPriceProductTradePrice><ram:ChargeAmount>150</ram:ChargeAmount><ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>6.25</ram:ActualAmount><ram:ActualAmount>6.25</ram:ActualAmount></ram:AppliedTradeAllowanceCharge></ram:GrossPriceProductTradePrice>'
         '<ram:NetPriceProductTradePrice>\n                    <ram:ChargeAmount>143.75</ram:ChargeAmount>\n                </ram:NetPriceProductTradePrice>'),
        (SETTLEMENT + '\n', SETTLEMENT + '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>0</ram:ActualAmount><ram:Reason>r</ram:Reason><ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:CategoryTradeTax><ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>'),
    ]),
] + [('pile-category-basis-' + c, XR, all_lines_and_breakdown(c, r) + header_breakdown('10000.00', '<ram:ExemptionReason>Grund</ram:ExemptionReason>')
      + [('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>5.00</ram:CalculatedAmount>')])
     for c, r in (('Z', '0'), ('E', '0'), ('AE', '0'), ('K', '0'), ('G', '0'), ('O', '0'), ('L', '7'), ('M', '7'))]

VARIANTS += MORE_PILE_UPS

LAST_PILE_UPS = [
    ('pile-intra-community-undelivered', XR, all_lines_and_breakdown('K', '0') + [
        ('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>0</ram:CalculatedAmount>'),
        ('<ram:TypeCode>VAT</ram:TypeCode>\n                <ram:BasisAmount>', '<ram:TypeCode>VAT</ram:TypeCode>\n                <ram:ExemptionReason>Innergemeinschaftlich</ram:ExemptionReason><ram:BasisAmount>'),
        ('<ram:ActualDeliverySupplyChainEvent>\n                <ram:OccurrenceDateTime>\n                    <udt:DateTimeString format="102">20180413</udt:DateTimeString>\n                </ram:OccurrenceDateTime>\n            </ram:ActualDeliverySupplyChainEvent>', ''),
        ('<ram:BillingSpecifiedPeriod>', '<ram:Removed>'),
        ('</ram:BillingSpecifiedPeriod>', '</ram:Removed>'),
        ('<ram:CountryID>DE</ram:CountryID>\n                    <ram:CountrySubDivisionName>Bayern</ram:CountrySubDivisionName>', '<ram:CountrySubDivisionName>Bayern</ram:CountrySubDivisionName>'),
    ]),
    ('pile-line-charges-decimals', XR, [
        ('<ram:SpecifiedLineTradeSettlement>', '<ram:SpecifiedLineTradeSettlement>'
         '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:BasisAmount>1.001</ram:BasisAmount><ram:ActualAmount>1.001</ram:ActualAmount><ram:Reason>r</ram:Reason></ram:SpecifiedTradeAllowanceCharge>'
         '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator><ram:BasisAmount>1.001</ram:BasisAmount><ram:ActualAmount>1.001</ram:ActualAmount><ram:Reason>r</ram:Reason></ram:SpecifiedTradeAllowanceCharge>'),
        ('<ram:TypeCode>VAT</ram:TypeCode>\n                <ram:BasisAmount>', '<ram:TypeCode>VAT</ram:TypeCode>\n                <ram:ExemptionReason>Grund</ram:ExemptionReason><ram:BasisAmount>'),
    ]),
    ('pile-not-subject-with-others', XR, [
        ('<ram:CategoryCode>S</ram:CategoryCode>', '<ram:CategoryCode>O</ram:CategoryCode>'),
        (HEADER_TAX_END, HEADER_TAX_END + '<ram:ApplicableTradeTax><ram:CalculatedAmount>0</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>0</ram:BasisAmount><ram:CategoryCode>O</ram:CategoryCode></ram:ApplicableTradeTax>'),
        (SETTLEMENT + '\n', SETTLEMENT + document_charge('true', 'S', '19') + document_charge('false', 'S', '19')),
    ]),
]

VARIANTS += LAST_PILE_UPS


def small_invoice(line1, line2, basis, vat, grand, rate='19', price='143.75'):
    """The XRechnung sample with other amounts: two lines, one VAT breakdown, totals as given."""
    return [('<ram:LineTotalAmount>4743.75</ram:LineTotalAmount>', '<ram:LineTotalAmount>%s</ram:LineTotalAmount>' % line1),
            ('<ram:LineTotalAmount>6037.5</ram:LineTotalAmount>', '<ram:LineTotalAmount>%s</ram:LineTotalAmount>' % line2),
            ('10781.25', basis, 'all'), ('2048.44', vat, 'all'), ('12829.69', grand, 'all'),
            ('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>', '<ram:RateApplicablePercent>%s</ram:RateApplicablePercent>' % rate, 'all'),
            ('<ram:ChargeAmount>143.75</ram:ChargeAmount>', '<ram:ChargeAmount>%s</ram:ChargeAmount>' % price, 'all')]


# Amounts where reading a number as binary floating point, or computing it exactly where the
# official test computes in doubles, gives another verdict.
NUMBER_READING = [
    # VAT totals whose count of decimals a float read gets wrong: 6.00 and 41.79 net at 19 %.
    ('vat-total-1.14', XR, small_invoice('3.00', '3.00', '6.00', '1.14', '7.14')),
    ('vat-total-7.94', XR, small_invoice('20.00', '21.79', '41.79', '7.94', '49.73')),
    ('vat-total-4.37-foreign-accounting-currency', XR, small_invoice('11.50', '11.50', '23.00', '4.37', '27.37') + [
        (SETTLEMENT, '<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>' + SETTLEMENT),
        ('<ram:TaxTotalAmount currencyID="EUR">4.37</ram:TaxTotalAmount>',
         '<ram:TaxTotalAmount currencyID="EUR">4.37</ram:TaxTotalAmount><ram:TaxTotalAmount currencyID="USD">1.14</ram:TaxTotalAmount>')]),
    # 25.00 x 5.1 is 127.49999999999999 in doubles: VAT 2.27 is more than a unit below 1.27 + 1.
    ('vat-basis-25-at-5.1-tax-2.27', XR, small_invoice('12.50', '12.50', '25.00', '2.27', '27.27', rate='5.1')),
    ('vat-basis-25-at-5.1-tax-1.28', XR, small_invoice('12.50', '12.50', '25.00', '1.28', '26.28', rate='5.1')),
    # Amounts and rates written with a leading "+".
    ('rate-and-price-with-plus-sign', XR, small_invoice('3.00', '3.00', '6.00', '1.14', '7.14', rate='+19', price='+143.75')),
    ('vat-rate-plus-zero-standard', XR, [('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>', '<ram:RateApplicablePercent>+0</ram:RateApplicablePercent>')]),
    # 1.005 x 10 x 10 is 100.49999999999999 in doubles: the allowance total 1.00 matches its sum.
    ('document-allowance-sum-in-doubles', XR, [
        (SETTLEMENT + '\n', SETTLEMENT + document_charge('false', amount='<ram:ActualAmount>1.005</ram:ActualAmount>')),
        ('<ram:TaxBasisTotalAmount>', '<ram:AllowanceTotalAmount>1.00</ram:AllowanceTotalAmount><ram:TaxBasisTotalAmount>')]),
    ('document-charge-sum-with-plus-sign', XR, [
        (SETTLEMENT + '\n', SETTLEMENT + document_charge('true', amount='<ram:ActualAmount>+2.005</ram:ActualAmount>')),
        ('<ram:TaxBasisTotalAmount>', '<ram:ChargeTotalAmount>2.00</ram:ChargeTotalAmount><ram:TaxBasisTotalAmount>')]),
]

VARIANTS += NUMBER_READING

# XRechnung 3 requires both parties' electronic addresses (BT-34, BT-49).
ELECTRONIC_ADDRESSES = [
    ('no-seller-electronic-address', XR, [('<ram:URIUniversalCommunication>\n                    <ram:URIID schemeID="EM">seller@email.de</ram:URIID>\n                </ram:URIUniversalCommunication>', '')]),
    ('no-buyer-electronic-address', XR, [('<ram:URIUniversalCommunication>\n                    <ram:URIID schemeID="EM">buyer@info.de</ram:URIID>\n                </ram:URIUniversalCommunication>', '')]),
    # EN 16931 alone does not require them.
    ('cen-no-buyer-electronic-address', CEN, [('<ram:URIUniversalCommunication>\n                    <ram:URIID schemeID="EM">info@buyercompany.dk</ram:URIID>\n                </ram:URIUniversalCommunication>', '')]),
]

VARIANTS += ELECTRONIC_ADDRESSES


def zero_tax(category, rate, tax, total_tax='0.00', edits=()):
    """The XRechnung sample in a category without tax: its VAT amounts written as given (the
    official tests read "-0.00" as a negative zero, which equals no zero of another sign)."""
    reason = '' if category == 'Z' else '\n                <ram:ExemptionReason>Grund</ram:ExemptionReason>'
    return all_lines_and_breakdown(category, rate) + header_breakdown('10781.25', reason) + [
        ('<ram:CalculatedAmount>2048.44</ram:CalculatedAmount>', '<ram:CalculatedAmount>%s</ram:CalculatedAmount>' % tax),
        ('<ram:TaxTotalAmount currencyID="EUR">2048.44</ram:TaxTotalAmount>', '<ram:TaxTotalAmount currencyID="EUR">%s</ram:TaxTotalAmount>' % total_tax),
        ('12829.69', '10781.25', 'all')] + list(edits)


# Not subject to VAT: no VAT identifiers, no tax representative, no rates on the lines.
NOT_SUBJECT = [('<ram:SpecifiedTaxRegistration>\n                    <ram:ID schemeID="VA">ATU123456789</ram:ID>\n                </ram:SpecifiedTaxRegistration>', ''),
               ('<ram:SpecifiedTaxRegistration>\n                    <ram:ID schemeID="VA">DE12345ABC</ram:ID>\n                </ram:SpecifiedTaxRegistration>', ''),
               ('<ram:SellerTaxRepresentativeTradeParty>\n                <ram:Name>[Seller tax representative name]</ram:Name>\n'
                '                <ram:PostalTradeAddress>\n                    <ram:CountryID>DE</ram:CountryID>\n                </ram:PostalTradeAddress>\n'
                '                <ram:SpecifiedTaxRegistration>\n                    <ram:ID schemeID="VA">DE124567</ram:ID>\n'
                '                </ram:SpecifiedTaxRegistration>\n            </ram:SellerTaxRepresentativeTradeParty>', ''),
               ('<ram:RateApplicablePercent>0</ram:RateApplicablePercent>\n                </ram:ApplicableTradeTax>', '</ram:ApplicableTradeTax>', 'all')]

SIGNED_ZERO = [
    ('zero-tax-Z', XR, zero_tax('Z', '0', '0.00')),
    ('zero-tax-Z-negative-zero', XR, zero_tax('Z', '0', '-0.00')),
    ('zero-tax-Z-negative-zero-both', XR, zero_tax('Z', '0', '-0.00', '-0.00')),
    ('zero-tax-Z-negative-integer-zero', XR, zero_tax('Z', '0', '-0', '0')),
    ('zero-tax-Z-negative-zero-rate', XR, zero_tax('Z', '-0.00', '0.00')),
    ('zero-tax-Z-negative-integer-zero-rate', XR, zero_tax('Z', '-0', '0.00')),
    ('zero-tax-E-negative-zero', XR, zero_tax('E', '0', '-0.00')),
    ('zero-tax-K-negative-zero', XR, zero_tax('K', '0', '-0.0')),
    ('zero-tax-O-negative-zero', XR, zero_tax('O', '0', '-0.00', edits=NOT_SUBJECT)),
]

VARIANTS += SIGNED_ZERO
