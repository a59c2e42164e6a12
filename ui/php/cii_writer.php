<?php
// The UN/CEFACT Cross Industry Invoice (D16B) of a document, profile EN 16931 (Factur-X/ZUGFeRD)
// or XRechnung 3, written with PHP's DOM. Which stored value feeds which business term is written
// down in docs/document-data.md; the amounts come from KvInvoiceAmounts.

require_once __DIR__ . '/document_source.php';
require_once __DIR__ . '/invoice_amounts.php';
require_once __DIR__ . '/entry_places.php';

const KV_NS_RSM = 'urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100';
const KV_NS_RAM = 'urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100';
const KV_NS_QDT = 'urn:un:unece:uncefact:data:standard:QualifiedDataType:100';
const KV_NS_UDT = 'urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100';

const KV_GUIDELINE_EN16931 = 'urn:cen.eu:en16931:2017';
const KV_GUIDELINE_XRECHNUNG = 'urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0';
const KV_BUSINESS_PROCESS = 'urn:fdc:peppol.eu:2017:poacc:billing:01:1.0';

class KvCiiWriter
{
    private DOMDocument $dom;
    private KvDocumentSource $src;
    private KvInvoiceAmounts $amounts;
    private bool $xrechnung;
    private string $currency;

    public function __construct(KvDocumentSource $source, KvInvoiceAmounts $amounts, bool $xrechnung)
    {
        $this->src = $source;
        $this->amounts = $amounts;
        $this->xrechnung = $xrechnung;
        $this->currency = strtoupper($source->Doc('DocumentCurrency')) ?: 'EUR';
    }

    // The XML; values that Missing() names are left out.
    public function Write(): string
    {
        $this->dom = new DOMDocument('1.0', 'UTF-8');
        $root = $this->dom->createElementNS(KV_NS_RSM, 'rsm:CrossIndustryInvoice');
        $this->dom->appendChild($root);
        $root->setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:qdt', KV_NS_QDT);
        $root->setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:ram', KV_NS_RAM);
        $root->setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:udt', KV_NS_UDT);

        $context = $this->Rsm($root, 'ExchangedDocumentContext');
        if ($this->xrechnung) {
            $this->Ram($this->Ram($context, 'BusinessProcessSpecifiedDocumentContextParameter'), 'ID', KV_BUSINESS_PROCESS);
        }
        $this->Ram($this->Ram($context, 'GuidelineSpecifiedDocumentContextParameter'), 'ID',
            $this->xrechnung ? KV_GUIDELINE_XRECHNUNG : KV_GUIDELINE_EN16931);

        $this->WriteExchangedDocument($this->Rsm($root, 'ExchangedDocument'));

        $transaction = $this->Rsm($root, 'SupplyChainTradeTransaction');
        foreach ($this->amounts->lines as $line) {
            $this->WriteLine($transaction, $line);
        }
        $this->WriteAgreement($this->Ram($transaction, 'ApplicableHeaderTradeAgreement'));
        $this->WriteDelivery($this->Ram($transaction, 'ApplicableHeaderTradeDelivery'));
        $this->WriteSettlement($this->Ram($transaction, 'ApplicableHeaderTradeSettlement'));

        $this->dom->formatOutput = true;
        return $this->dom->saveXML();
    }

    // ---- what the document, its buyer or the seller lack ----

    // Every value the e-invoice needs that the data lacks, with the page and field where it is
    // entered. The writer still writes the invoice without them, so that the rule check can name
    // everything else at the same time. Raises KvDataError for what no entry can mend.
    /** @return KvMissingEntry[] */
    public function Missing(): array
    {
        $type = $this->src->Doc('DocumentType');
        if ($type !== 'Invoice' && $type !== 'CreditNote') {
            throw new KvDataError('Nur Rechnungen und Gutschriften können als E-Rechnung erstellt werden.');
        }
        $date = $this->src->Doc('DocumentDate');
        if ($date !== '' && !$this->IsDate($date)) {
            throw new KvDataError('Das Rechnungsdatum (BT-2) ist kein gültiges Datum: ' . $date);
        }
        $at = new KvEntryPlaces($this->src);
        $needed = [
            [$this->src->Doc('DocumentNumber'), 'die Nummer des Dokuments', $at->Document('Kunde und Daten', 'Nummer'), 'BT-1', ['BR-02']],
            [$date, 'das Rechnungsdatum', $at->Document('Kunde und Daten', 'Datum'), 'BT-2', ['BR-03']],
            [$this->src->Seller('CompanyName'), 'der Name Ihrer Firma', $at->Company('Firma und Anschrift', 'Firma'), 'BT-27', ['BR-06']],
            [$this->src->Buyer('BuyerName'), 'der Name des Kunden', $at->Buyer('Kunde', 'Name'), 'BT-44', ['BR-07']],
        ];
        if ($this->xrechnung) {
            $contact = ['BR-DE-2'];  // no contact at all: the whole group is missing
            $needed = array_merge($needed, [
                [$this->BuyerReference(), 'die Leitweg-ID bzw. Käuferreferenz des Kunden',
                    $at->Buyer('Rechnungsversand und E-Rechnung', 'Leitweg-ID / Käuferreferenz') . $at->OrInDocument(), 'BT-10', ['BR-DE-15']],
                [$this->src->Seller('CompanyPostcode'), 'die Postleitzahl Ihrer Firma', $at->Company('Firma und Anschrift', 'PLZ'), 'BT-38', ['BR-DE-4']],
                [$this->src->Seller('CompanyCity'), 'der Ort Ihrer Firma', $at->Company('Firma und Anschrift', 'Ort'), 'BT-37', ['BR-DE-3']],
                [$this->SellerContactName(), 'der Ansprechpartner Ihrer Firma',
                    $at->Company('Ansprechpartner', 'Vorname', 'Nachname', 'Abteilung'), 'BT-41', ['BR-DE-5', ...$contact]],
                [$this->SellerContactPhone(), 'die Telefonnummer des Ansprechpartners Ihrer Firma',
                    $at->Company('Ansprechpartner', 'Telefon'), 'BT-42', ['BR-DE-6', ...$contact]],
                [$this->SellerContactEmail(), 'die E-Mail-Adresse des Ansprechpartners Ihrer Firma',
                    $at->Company('Ansprechpartner', 'E-Mail'), 'BT-43', ['BR-DE-7', ...$contact]],
                [$this->SellerElectronicAddress(), 'die E-Mail-Adresse Ihrer Firma als elektronische Adresse',
                    $at->Company('Firma und Anschrift', 'E-Mail'), 'BT-34', ['PEPPOL-EN16931-R020']],
                [$this->src->Buyer('BuyerPostcode'), 'die Postleitzahl des Kunden', $at->Buyer('Anschrift', 'PLZ'), 'BT-53', ['BR-DE-9']],
                [$this->src->Buyer('BuyerCity'), 'der Ort des Kunden', $at->Buyer('Anschrift', 'Ort'), 'BT-52', ['BR-DE-8']],
                [$this->BuyerElectronicAddress(), 'die E-Mail-Adresse des Kunden als elektronische Adresse',
                    $at->Buyer('Rechnungsversand und E-Rechnung', 'E-Mail für Rechnungen'), 'BT-49', ['PEPPOL-EN16931-R010']],
            ]);
        }
        $code = $this->PaymentMeansCode();
        if ($code === '59') {
            $needed = array_merge($needed, [
                [$this->src->Buyer('BuyerPaymentReference'), 'für die Lastschrift die Mandatsreferenz', $at->Buyer('Zahlung', 'Mandatsreferenz'), 'BT-89', ['BR-DE-25-a']],
                [$this->src->Buyer('BuyerCreditorReferenceID'), 'für die Lastschrift die Gläubiger-ID', $at->Buyer('Zahlung', 'Gläubiger-ID'), 'BT-90', ['BR-DE-30', 'BR-DE-25-a']],
                [$this->src->Buyer('BuyerIBAN'), 'für die Lastschrift die IBAN des Kunden', $at->Buyer('Zahlung', 'IBAN des Kunden (Lastschrift)'), 'BT-91', ['BR-DE-31', 'BR-DE-25-a']],
            ]);
        } elseif (in_array($code, ['30', '58'], true)) {
            $needed[] = [$this->src->Seller('CompanyIBAN'), 'für die Zahlung per Überweisung die IBAN Ihrer Firma',
                $at->Company('Steuern und Bank', 'IBAN'), 'BT-84', ['BR-61', 'CII-SR-470', 'BR-DE-23-a']];
        }
        $missing = [];
        foreach ($needed as [$value, $what, $place, $terms, $rules]) {
            if ($value === '') {
                $missing[] = new KvMissingEntry($what, $place, $terms, $rules);
            }
        }
        return $missing;
    }

    private function BuyerReference(): string
    {
        return $this->src->Data('DocumentBuyerReference') ?: $this->src->Buyer('BuyerReferenceRouteId');
    }

    private function SellerContactName(): string
    {
        $name = trim($this->src->Seller('CompanyContactPersonFirstName') . ' ' . $this->src->Seller('CompanyContactPersonLastName'));
        return $name !== '' ? $name : $this->src->Seller('CompanyContactDepartmentName');
    }

    private function SellerContactPhone(): string
    {
        return $this->src->Seller('CompanyContactPhoneno') ?: $this->src->Seller('CompanyPhone');
    }

    private function SellerContactEmail(): string
    {
        return $this->src->Seller('CompanyContactEmailAdd') ?: $this->src->Seller('CompanyEmailAdd');
    }

    // The electronic addresses (BT-34, BT-49) are e-mail addresses: the party's own, else its contact's.
    private function SellerElectronicAddress(): string
    {
        return $this->src->Seller('CompanyEmailAdd') ?: $this->src->Seller('CompanyContactEmailAdd');
    }

    private function BuyerElectronicAddress(): string
    {
        return $this->src->Buyer('BuyerEmailAdd') ?: $this->src->Buyer('BuyerContactEmailAdd');
    }

    private function PaymentMeansCode(): string
    {
        $code = $this->src->Buyer('BuyerPaymentTypecode') ?: $this->src->Seller('CompanyAccountType');
        return preg_match('/^\d{1,3}$/', $code) ? $code : '58';
    }

    private function HasCategory(string $category): bool
    {
        foreach ($this->amounts->groups as $group) {
            if ($group->tax->category === $category) {
                return true;
            }
        }
        return false;
    }

    // ---- the parts of the invoice ----

    private function WriteExchangedDocument(DOMElement $document): void
    {
        $this->Ram($document, 'ID', $this->src->Doc('DocumentNumber'));
        $this->Ram($document, 'TypeCode', $this->src->Doc('DocumentType') === 'CreditNote' ? '381' : '380');
        $this->Date($this->Ram($document, 'IssueDateTime'), $this->src->Doc('DocumentDate'));
        $note = $this->src->Doc('DocumentNote');
        if ($note !== '') {
            $this->Ram($this->Ram($document, 'IncludedNote'), 'Content', $note);
        }
    }

    private function WriteLine(DOMElement $transaction, KvLine $line): void
    {
        $item = $line->item;
        $element = $this->Ram($transaction, 'IncludedSupplyChainTradeLineItem');
        $lineDocument = $this->Ram($element, 'AssociatedDocumentLineDocument');
        $this->Ram($lineDocument, 'LineID', (string)$line->number);
        $note = KvText($item['PositionNote'] ?? '');
        if ($note !== '') {
            $this->Ram($this->Ram($lineDocument, 'IncludedNote'), 'Content', $note);
        }

        $product = $this->Ram($element, 'SpecifiedTradeProduct');
        $this->Optional($product, 'SellerAssignedID', KvText($item['ProductId'] ?? ''));
        $name = KvText($item['ProductName'] ?? '');
        $this->Ram($product, 'Name', $name !== '' ? $name : 'Position ' . $line->number);
        $this->Optional($product, 'Description', KvText($item['ProductDescription'] ?? ''));

        $agreement = $this->Ram($element, 'SpecifiedLineTradeAgreement');
        $this->Ram($this->Ram($agreement, 'NetPriceProductTradePrice'), 'ChargeAmount', KvPlain($line->price));

        $delivery = $this->Ram($element, 'SpecifiedLineTradeDelivery');
        $unit = strtoupper(KvText($item['UnitCode'] ?? '')) ?: 'H87';
        $this->Ram($delivery, 'BilledQuantity', KvPlain($line->quantity))->setAttribute('unitCode', $unit);

        $settlement = $this->Ram($element, 'SpecifiedLineTradeSettlement');
        $this->WriteCategoryTax($this->Ram($settlement, 'ApplicableTradeTax'), $line->tax);
        $this->Ram($this->Ram($settlement, 'SpecifiedTradeSettlementLineMonetarySummation'), 'LineTotalAmount', $line->net);
    }

    private function WriteAgreement(DOMElement $agreement): void
    {
        $this->Optional($agreement, 'BuyerReference', $this->BuyerReference());
        $this->WriteSeller($this->Ram($agreement, 'SellerTradeParty'));
        $this->WriteBuyer($this->Ram($agreement, 'BuyerTradeParty'));
        if ($this->src->Seller('SellerTaxRepresentativeName') !== '') {
            $this->WriteTaxRepresentative($this->Ram($agreement, 'SellerTaxRepresentativeTradeParty'));
        }
        $this->OptionalReference($agreement, 'BuyerOrderReferencedDocument', $this->src->Data('DocumentOrderReference'));
        $this->OptionalReference($agreement, 'ContractReferencedDocument', $this->src->Data('DocumentContractReference'));
        $project = $this->src->Data('DocumentProjectReference');
        if ($project !== '') {
            $element = $this->Ram($agreement, 'SpecifiedProcuringProject');
            $this->Ram($element, 'ID', $project);
            $this->Ram($element, 'Name', 'Projekt');
        }
    }

    private function WriteSeller(DOMElement $party): void
    {
        $s = $this->src;
        // A seller without VAT identifier (a small business, as a rule) is identified by its tax
        // number, which EN 16931 does not count as an identifier of its own (BT-29 is needed then).
        if ($this->Compact($s->Seller('CompanyVA')) === '') {
            $this->Optional($party, 'ID', $this->Compact($s->Seller('CompanyFC')));
        }
        $this->Ram($party, 'Name', $s->Seller('CompanyName'));
        $contactName = $this->SellerContactName();
        $phone = $this->SellerContactPhone();
        $email = $this->SellerContactEmail();
        if ($contactName !== '' || $phone !== '' || $email !== '') {
            $contact = $this->Ram($party, 'DefinedTradeContact');
            $this->Optional($contact, 'PersonName', $contactName);
            $department = $s->Seller('CompanyContactDepartmentName');
            if ($department !== '' && $department !== $contactName) {
                $this->Ram($contact, 'DepartmentName', $department);
            }
            if ($phone !== '') {
                $this->Ram($this->Ram($contact, 'TelephoneUniversalCommunication'), 'CompleteNumber', $phone);
            }
            if ($email !== '') {
                $this->Ram($this->Ram($contact, 'EmailURIUniversalCommunication'), 'URIID', $email);
            }
        }
        $this->WriteAddress($party, $s->Seller('CompanyPostcode'), $s->Seller('CompanyStreet'), $s->Seller('CompanyAddressLine2'),
            $s->Seller('CompanyAddressLine3'), $s->Seller('CompanyCity'), $s->Seller('CompanyCountry'), $s->Seller('CompanyState'));
        $this->ElectronicAddress($party, $this->SellerElectronicAddress());
        $this->TaxRegistration($party, 'VA', $s->Seller('CompanyVA'));
        $this->TaxRegistration($party, 'FC', $s->Seller('CompanyFC'));
    }

    private function WriteBuyer(DOMElement $party): void
    {
        $s = $this->src;
        $this->Optional($party, 'ID', $s->Buyer('BuyerId'));
        $this->Ram($party, 'Name', $s->Buyer('BuyerName'));
        $legalId = $s->Buyer('BuyerLegalOrgId');
        $tradingName = $s->Buyer('BuyerLegalOrgname');
        if ($legalId !== '' || $tradingName !== '') {
            $legal = $this->Ram($party, 'SpecifiedLegalOrganization');
            if ($legalId !== '') {
                $id = $this->Ram($legal, 'ID', $legalId);
                $scheme = $s->Buyer('BuyerLegalOrgtype');
                if (preg_match('/^\d{4}$/', $scheme)) {
                    $id->setAttribute('schemeID', $scheme);
                }
            }
            $this->Optional($legal, 'TradingBusinessName', $tradingName);
        }
        $contactName = $s->Buyer('BuyerContactPersonName') ?: $s->Buyer('BuyerContactDepartmentName');
        $phone = $s->Buyer('BuyerContactPhoneno');
        $email = $s->Buyer('BuyerContactEmailAdd');
        if ($contactName !== '' || $phone !== '' || $email !== '') {
            $contact = $this->Ram($party, 'DefinedTradeContact');
            $this->Optional($contact, 'PersonName', $contactName);
            if ($phone !== '') {
                $this->Ram($this->Ram($contact, 'TelephoneUniversalCommunication'), 'CompleteNumber', $phone);
            }
            if ($email !== '') {
                $this->Ram($this->Ram($contact, 'EmailURIUniversalCommunication'), 'URIID', $email);
            }
        }
        $this->WriteAddress($party, $s->Buyer('BuyerPostcode'), $s->Buyer('BuyerStreet'), $s->Buyer('BuyerAddressLine2'),
            $s->Buyer('BuyerAddressLine3'), $s->Buyer('BuyerCity'), $s->Buyer('BuyerCountry'), $s->Buyer('BuyerState'));
        $this->ElectronicAddress($party, $this->BuyerElectronicAddress());
        $taxType = strtoupper($s->Buyer('BuyerTaxRegtype'));
        if ($taxType === '' || $taxType === 'VA') {
            $this->TaxRegistration($party, 'VA', $s->Buyer('BuyerTaxRegid'));
        }
    }

    private function WriteTaxRepresentative(DOMElement $party): void
    {
        $s = $this->src;
        $this->Ram($party, 'Name', $s->Seller('SellerTaxRepresentativeName'));
        $this->WriteAddress($party, $s->Seller('SellerTaxRepresentativePostcode'), $s->Seller('SellerTaxRepresentativeLine1'),
            $s->Seller('SellerTaxRepresentativeLine2'), $s->Seller('SellerTaxRepresentativeLine3'),
            $s->Seller('SellerTaxRepresentativeCity'), $s->Seller('SellerTaxRepresentativeCountry'),
            $s->Seller('SellerTaxRepresentativeState'));
        $this->TaxRegistration($party, 'VA', $s->Seller('SellerTaxRepresentativeTaxId'));
    }

    private function WriteDelivery(DOMElement $delivery): void
    {
        if ($this->HasCategory('K')) {
            // An intra-community supply names the country it goes to; delivered to the buyer's own
            // country, it goes to the buyer's address, which XRechnung asks for in full (BR-DE-10, 11).
            $s = $this->src;
            $buyerCountry = strtoupper($s->Buyer('BuyerCountry'));
            $country = strtoupper($s->Data('DocumentDeliveryCountry') ?: $buyerCountry) ?: 'DE';
            $shipTo = $this->Ram($delivery, 'ShipToTradeParty');
            $this->Ram($shipTo, 'Name', $s->Buyer('BuyerName'));
            if ($country === $buyerCountry) {
                $this->WriteAddress($shipTo, $s->Buyer('BuyerPostcode'), $s->Buyer('BuyerStreet'), $s->Buyer('BuyerAddressLine2'),
                    $s->Buyer('BuyerAddressLine3'), $s->Buyer('BuyerCity'), $country, $s->Buyer('BuyerState'));
            } else {
                $this->Ram($this->Ram($shipTo, 'PostalTradeAddress'), 'CountryID', $country);
            }
        }
        $date = $this->src->Data('DocumentEffectiveSpecifiedPeriodAsCompleteDate');
        if ($this->IsDate($date)) {
            $this->Date($this->Ram($this->Ram($delivery, 'ActualDeliverySupplyChainEvent'), 'OccurrenceDateTime'), $date);
        }
    }

    private function WriteSettlement(DOMElement $settlement): void
    {
        $s = $this->src;
        $code = $this->PaymentMeansCode();
        if ($code === '59') {
            $this->Optional($settlement, 'CreditorReferenceID', $s->Buyer('BuyerCreditorReferenceID'));
        }
        $this->Ram($settlement, 'PaymentReference', $s->Doc('DocumentNumber'));
        $this->Ram($settlement, 'InvoiceCurrencyCode', $this->currency);

        $means = $this->Ram($settlement, 'SpecifiedTradeSettlementPaymentMeans');
        $this->Ram($means, 'TypeCode', $code);
        if ($code === '59') {
            $iban = $this->Compact($s->Buyer('BuyerIBAN'));
            if ($iban !== '') {
                $this->Ram($this->Ram($means, 'PayerPartyDebtorFinancialAccount'), 'IBANID', $iban);
            }
        } elseif (in_array($code, ['30', '31', '42', '58'], true) && $s->Seller('CompanyIBAN') !== '') {
            $account = $this->Ram($means, 'PayeePartyCreditorFinancialAccount');
            $this->Ram($account, 'IBANID', $this->Compact($s->Seller('CompanyIBAN')));
            $this->Optional($account, 'AccountName', $s->Seller('CompanyBankAccountHolder'));
            $bic = $this->Compact($s->Seller('CompanyBIC'));
            if ($bic !== '') {
                $this->Ram($this->Ram($means, 'PayeeSpecifiedCreditorFinancialInstitution'), 'BICID', $bic);
            }
        }

        foreach ($this->amounts->groups as $group) {
            $tax = $this->Ram($settlement, 'ApplicableTradeTax');
            $this->Ram($tax, 'CalculatedAmount', $group->amount);
            $this->Ram($tax, 'TypeCode', 'VAT');
            $this->Optional($tax, 'ExemptionReason', $group->tax->reason);
            $this->Ram($tax, 'BasisAmount', $group->base);
            $this->Ram($tax, 'CategoryCode', $group->tax->category);
            $this->Optional($tax, 'ExemptionReasonCode', $group->tax->reasonCode);
            if ($group->tax->rate !== null) {
                $this->Ram($tax, 'RateApplicablePercent', $group->tax->rate);
            } elseif ($this->xrechnung) {
                // XRechnung asks every VAT breakdown for its rate (BR-DE-14), also one not subject to VAT.
                $this->Ram($tax, 'RateApplicablePercent', '0.00');
            }
        }

        $start = $s->Data('DocumentBillingPeriodStartDate');
        $end = $s->Data('DocumentBillingPeriodEndDate');
        if ($this->IsDate($start) || $this->IsDate($end)) {
            $period = $this->Ram($settlement, 'BillingSpecifiedPeriod');
            if ($this->IsDate($start)) {
                $this->Date($this->Ram($period, 'StartDateTime'), $start);
            }
            if ($this->IsDate($end)) {
                $this->Date($this->Ram($period, 'EndDateTime'), $end);
            }
        }

        foreach ($this->amounts->allowanceCharges as $entry) {
            $element = $this->Ram($settlement, 'SpecifiedTradeAllowanceCharge');
            $this->Ram($this->Ram($element, 'ChargeIndicator'), 'udt:Indicator', $entry->isCharge ? 'true' : 'false', KV_NS_UDT);
            if ($entry->percentage !== null && $entry->baseAmount !== null) {
                $this->Ram($element, 'CalculationPercent', $entry->percentage);
                $this->Ram($element, 'BasisAmount', $entry->baseAmount);
            }
            $this->Ram($element, 'ActualAmount', $entry->amount);
            $this->Optional($element, 'ReasonCode', $entry->reasonCode);
            $this->Optional($element, 'Reason', $entry->reason);
            $this->WriteCategoryTax($this->Ram($element, 'CategoryTradeTax'), $entry->tax);
        }

        $terms = $s->Data('DocumentPaymentTerms') ?: $s->Buyer('BuyerPaymentConditions');
        $due = $s->Doc('DocumentDueDate');
        if ($terms === '' && $this->IsDate($due)) {
            $terms = 'Zahlbar bis ' . date('d.m.Y', strtotime($due));
        }
        if ($terms !== '' || $this->IsDate($due) || $code === '59') {
            $paymentTerms = $this->Ram($settlement, 'SpecifiedTradePaymentTerms');
            $this->Optional($paymentTerms, 'Description', $terms);
            if ($this->IsDate($due)) {
                $this->Date($this->Ram($paymentTerms, 'DueDateDateTime'), $due);
            }
            if ($code === '59') {
                $this->Optional($paymentTerms, 'DirectDebitMandateID', $s->Buyer('BuyerPaymentReference'));
            }
        }

        $a = $this->amounts;
        $sums = $this->Ram($settlement, 'SpecifiedTradeSettlementHeaderMonetarySummation');
        $this->Ram($sums, 'LineTotalAmount', $a->lineTotal);
        $hasCharges = $hasAllowances = false;
        foreach ($a->allowanceCharges as $entry) {
            $entry->isCharge ? $hasCharges = true : $hasAllowances = true;
        }
        if ($hasCharges) {
            $this->Ram($sums, 'ChargeTotalAmount', $a->chargeTotal);
        }
        if ($hasAllowances) {
            $this->Ram($sums, 'AllowanceTotalAmount', $a->allowanceTotal);
        }
        $this->Ram($sums, 'TaxBasisTotalAmount', $a->taxBasisTotal);
        $this->Ram($sums, 'TaxTotalAmount', $a->taxTotal)->setAttribute('currencyID', $this->currency);
        $this->Ram($sums, 'GrandTotalAmount', $a->grandTotal);
        if (KvCompare($a->prepaid, '0') !== 0) {
            $this->Ram($sums, 'TotalPrepaidAmount', $a->prepaid);
        }
        $this->Ram($sums, 'DuePayableAmount', $a->duePayable);

        $preceding = $s->Doc('DocumentBT25');
        if ($preceding !== '') {
            $reference = $this->Ram($settlement, 'InvoiceReferencedDocument');
            $this->Ram($reference, 'IssuerAssignedID', $preceding);
            $date = $s->Doc('DocumentBT26');
            if ($this->IsDate($date)) {
                $formatted = $this->Ram($reference, 'FormattedIssueDateTime');
                $text = $this->dom->createElementNS(KV_NS_QDT, 'qdt:DateTimeString');
                $text->appendChild($this->dom->createTextNode(str_replace('-', '', $date)));
                $text->setAttribute('format', '102');
                $formatted->appendChild($text);
            }
        }
    }

    private function WriteCategoryTax(DOMElement $tax, KvTax $value): void
    {
        $this->Ram($tax, 'TypeCode', 'VAT');
        $this->Ram($tax, 'CategoryCode', $value->category);
        if ($value->rate !== null) {
            $this->Ram($tax, 'RateApplicablePercent', $value->rate);
        }
    }

    private function WriteAddress(DOMElement $party, string $postcode, string $line1, string $line2, string $line3,
                                  string $city, string $country, string $state): void
    {
        $address = $this->Ram($party, 'PostalTradeAddress');
        $this->Optional($address, 'PostcodeCode', $postcode);
        $this->Optional($address, 'LineOne', $line1);
        $this->Optional($address, 'LineTwo', $line2);
        $this->Optional($address, 'LineThree', $line3);
        $this->Optional($address, 'CityName', $city);
        $this->Ram($address, 'CountryID', preg_match('/^[A-Za-z]{2}$/', $country) ? strtoupper($country) : 'DE');
        $this->Optional($address, 'CountrySubDivisionName', $state);
    }

    private function ElectronicAddress(DOMElement $party, string $email): void
    {
        if ($email !== '') {
            $this->Ram($this->Ram($party, 'URIUniversalCommunication'), 'URIID', $email)->setAttribute('schemeID', 'EM');
        }
    }

    private function TaxRegistration(DOMElement $party, string $scheme, string $id): void
    {
        $id = $this->Compact($id);
        if ($id !== '') {
            $this->Ram($this->Ram($party, 'SpecifiedTaxRegistration'), 'ID', $id)->setAttribute('schemeID', $scheme);
        }
    }

    private function OptionalReference(DOMElement $parent, string $name, string $id): void
    {
        if ($id !== '') {
            $this->Ram($this->Ram($parent, $name), 'IssuerAssignedID', $id);
        }
    }

    // ---- element helpers ----

    private function Rsm(DOMElement $parent, string $name): DOMElement
    {
        return $parent->appendChild($this->dom->createElementNS(KV_NS_RSM, 'rsm:' . $name));
    }

    // A child element; $text (when not null) becomes its text node, so no character is taken as markup.
    private function Ram(DOMElement $parent, string $name, ?string $text = null, string $namespace = KV_NS_RAM): DOMElement
    {
        $qualified = strpos($name, ':') === false ? 'ram:' . $name : $name;
        $element = $this->dom->createElementNS($namespace, $qualified);
        if ($text !== null) {
            $element->appendChild($this->dom->createTextNode($text));
        }
        return $parent->appendChild($element);
    }

    // A child element only when the value is not empty.
    private function Optional(DOMElement $parent, string $name, string $value): void
    {
        if ($value !== '') {
            $this->Ram($parent, $name, $value);
        }
    }

    private function Date(DOMElement $parent, string $date): void
    {
        $this->Ram($parent, 'udt:DateTimeString', str_replace('-', '', $date), KV_NS_UDT)->setAttribute('format', '102');
    }

    private function IsDate(string $text): bool
    {
        return (bool)preg_match('/^\d{4}-\d{2}-\d{2}$/', $text);
    }

    private function Compact(string $text): string
    {
        return preg_replace('/\s+/', '', $text);
    }
}
