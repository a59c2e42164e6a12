<?php
// XRechnung rules whose official tests need XPath 2.0 (tokenize, every ... satisfies, xs:decimal).
require_once __DIR__ . '/rule_context.php';

return [
    // Cash discount lines in the payment terms (BT-20) follow the #SKONTO#TAGE=n#PROZENT=n.nn# form,
    // and the last one is followed by a line break.
    'BR-DE-18' => static function (KvRuleContext $c, DOMNode $at): bool {
        $skontoLine = '/(^|\r?\n)#(SKONTO)#TAGE=([0-9]+#PROZENT=[0-9]+\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\.[0-9]{2})?#$/D';
        $terms = $c->nodes('rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradePaymentTerms/ram:Description[1]', $at);
        foreach ($terms as $description) {
            $text = $description->textContent;
            $tokens = preg_split('/#.+#/', $text);
            $afterLast = $text === '' ? '' : end($tokens);
            foreach (preg_split('/\r?\n/', $text) as $line) {
                $line = trim(preg_replace('/[ \t\r\n]+/', ' ', $line));
                if (!str_starts_with($line, '#')) {
                    continue;
                }
                if (!preg_match($skontoLine, $line) || !preg_match('/^\s*\n/', $afterLast)) {
                    return false;
                }
            }
        }
        return true;
    },
    // Item net price = gross price - price discount, when a gross price is given.
    'PEPPOL-EN16931-R046' => static function (KvRuleContext $c, DOMNode $at): bool {
        $gross = $c->decimal('ram:ChargeAmount', $at);
        if ($gross === null) {
            return true;
        }
        $net = $c->decimal('../ram:NetPriceProductTradePrice/ram:ChargeAmount', $at);
        $discount = $c->decimal('ram:AppliedTradeAllowanceCharge/ram:ActualAmount[1]', $at) ?? '0';
        return $net !== null && KvDecimal::eq($net, KvDecimal::sub($gross, $discount));
    },
];
