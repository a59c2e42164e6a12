#!/usr/bin/env python3
"""Grows a valid CII e-invoice (EN 16931, XRechnung) to a given number of lines or size: its lines
repeated in turn with new line ids, optionally each with a note and an allowance of its own, and every
total that depends on the lines made to match (the VAT breakdown, the document totals, the amount due).
Header allowances and charges, prepaid amounts and everything else stay as they are.

Shapes:
  sample      the invoice's first line only (the kit's sample: no article number, one VAT rate)
  own         all of the invoice's lines (an invoice the program wrote: article numbers, two rates)
  notes       as own, each line with a note (BT-127)
  allowances  as own, each line with an allowance (BG-27) of 1.00

Run by hand or from a test:

    python3 bench/large_invoice.py IN.xml OUT.xml SHAPE (--lines N | --bytes N)"""
import argparse
import re
from decimal import Decimal, ROUND_HALF_UP

LINE = re.compile(r'[ \t]*<ram:IncludedSupplyChainTradeLineItem>.*?</ram:IncludedSupplyChainTradeLineItem>\n?', re.S)
HEADER_SETTLEMENT = re.compile(r'<ram:ApplicableHeaderTradeSettlement>.*?</ram:ApplicableHeaderTradeSettlement>', re.S)
HEADER_TAX = re.compile(r'<ram:ApplicableTradeTax>(?:(?!</ram:ApplicableTradeTax>).)*?<ram:BasisAmount>.*?</ram:ApplicableTradeTax>', re.S)
HEADER_CHARGE = re.compile(r'<ram:SpecifiedTradeAllowanceCharge>.*?</ram:SpecifiedTradeAllowanceCharge>', re.S)
SHAPES = ('sample', 'own', 'notes', 'allowances')
LINE_ALLOWANCE = Decimal('1.00')


def cents(value):
    return value.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)


def value(text, element):
    match = re.search(r'<ram:%s(?: [^>]*)?>([^<]*)</ram:%s>' % (element, element), text)
    return match.group(1) if match else None


def replaced(text, element, new):
    """text with the first element's value replaced."""
    return re.sub(r'(<ram:%s(?: [^>]*)?>)[^<]*(</ram:%s>)' % (element, element),
                  lambda m: m.group(1) + str(new) + m.group(2), text, count=1)


def tax_key(text):
    return value(text, 'CategoryCode'), Decimal(value(text, 'RateApplicablePercent') or '0')


def shaped_line(line, shape):
    """A template line with the shape's note or allowance added (its net amount lowered by the latter)."""
    if shape == 'notes' and '<ram:IncludedNote>' not in line:
        line = re.sub(r'(<ram:LineID>[^<]*</ram:LineID>)',
                      r'\1<ram:IncludedNote><ram:Content>Lieferung in Teilen, Abholung am Lager</ram:Content></ram:IncludedNote>',
                      line, count=1)
    if shape == 'allowances':
        allowance = ('<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator>'
                     '</ram:ChargeIndicator><ram:ActualAmount>%s</ram:ActualAmount><ram:Reason>Mengenrabatt</ram:Reason>'
                     '</ram:SpecifiedTradeAllowanceCharge>' % LINE_ALLOWANCE)
        line = line.replace('<ram:SpecifiedTradeSettlementLineMonetarySummation>',
                            allowance + '<ram:SpecifiedTradeSettlementLineMonetarySummation>', 1)
        line = replaced(line, 'LineTotalAmount', cents(Decimal(value(line, 'LineTotalAmount')) - LINE_ALLOWANCE))
    return line


def grow(text, lines, shape):
    """The invoice with `lines` lines of the shape, its totals made to match."""
    originals = LINE.findall(text)
    templates = [shaped_line(line, shape) for line in (originals[:1] if shape == 'sample' else originals)]
    indent = re.match(r'[ \t]*', originals[0]).group(0)
    items = []
    by_tax = {}
    for i in range(lines):
        line = templates[i % len(templates)]
        items.append(replaced(line, 'LineID', i + 1))
        key = tax_key(line)
        by_tax[key] = by_tax.get(key, Decimal(0)) + Decimal(value(line, 'LineTotalAmount'))
    first = text.index(originals[0])
    body = LINE.sub('', text[first:])
    text = text[:first] + ''.join(items) + indent + body.lstrip(' \t')

    settlement = HEADER_SETTLEMENT.search(text).group(0)
    header_charges = {}
    for charge in HEADER_CHARGE.findall(settlement):
        sign = 1 if re.search(r'<udt:Indicator>true</udt:Indicator>', charge) else -1
        key = tax_key(charge)
        header_charges[key] = header_charges.get(key, Decimal(0)) + sign * Decimal(value(charge, 'ActualAmount'))
    tax_total = Decimal(0)
    new_settlement = settlement
    for tax in HEADER_TAX.findall(settlement):
        key = tax_key(tax)
        basis = cents(by_tax.get(key, Decimal(0)) + header_charges.get(key, Decimal(0)))
        amount = cents(basis * key[1] / 100)
        tax_total += amount
        new_settlement = new_settlement.replace(tax, replaced(replaced(tax, 'BasisAmount', basis), 'CalculatedAmount', amount), 1)
    line_total = cents(sum(by_tax.values(), Decimal(0)))
    charges = Decimal(value(settlement, 'ChargeTotalAmount') or '0')
    allowances = Decimal(value(settlement, 'AllowanceTotalAmount') or '0')
    basis_total = cents(line_total + charges - allowances)
    grand = cents(basis_total + tax_total)
    prepaid = Decimal(value(settlement, 'TotalPrepaidAmount') or '0')
    rounding = Decimal(value(settlement, 'RoundingAmount') or '0')
    for element, new in (('LineTotalAmount', line_total), ('TaxBasisTotalAmount', basis_total),
                         ('TaxTotalAmount', cents(tax_total)), ('GrandTotalAmount', grand),
                         ('DuePayableAmount', cents(grand - prepaid + rounding))):
        summation = re.search(r'<ram:SpecifiedTradeSettlementHeaderMonetarySummation>.*?'
                              r'</ram:SpecifiedTradeSettlementHeaderMonetarySummation>', new_settlement, re.S).group(0)
        new_settlement = new_settlement.replace(summation, replaced(summation, element, new), 1)
    return text.replace(settlement, new_settlement, 1)


def lines_for_size(text, shape, size):
    """The number of lines that makes the invoice about `size` bytes."""
    per = max(1, len(LINE.findall(text)) if shape != 'sample' else 1)
    one = len(grow(text, per, shape).encode())
    per_line = (len(grow(text, 2 * per, shape).encode()) - one) / per
    return max(1, int((size - one) // per_line) + per)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('invoice')
    parser.add_argument('out')
    parser.add_argument('shape', choices=SHAPES)
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument('--lines', type=int)
    size.add_argument('--bytes', type=int)
    arguments = parser.parse_args()
    with open(arguments.invoice, encoding='utf-8') as f:
        text = f.read()
    lines = arguments.lines or lines_for_size(text, arguments.shape, arguments.bytes)
    with open(arguments.out, 'w', encoding='utf-8') as f:
        f.write(grow(text, lines, arguments.shape))


if __name__ == '__main__':
    main()
