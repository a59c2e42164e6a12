"""Builds a valid XRechnung of a given size from the official kit's sample: its first invoice line
repeated with new line ids, the totals made to match."""
import re
from decimal import Decimal, ROUND_HALF_UP

LINE = re.compile(r'\s*<ram:IncludedSupplyChainTradeLineItem>.*?</ram:IncludedSupplyChainTradeLineItem>', re.S)


def cents(value):
    return value.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)


def large_invoice(sample_text, lines):
    """The sample with `lines` copies of its first line (4743.75 net at 19 %)."""
    first = LINE.search(sample_text).group(0)
    items = ''.join(first.replace('<ram:LineID>1</ram:LineID>', '<ram:LineID>%d</ram:LineID>' % (i + 1))
                    for i in range(lines))
    text = LINE.sub('', sample_text)
    text = text.replace('<ram:ApplicableHeaderTradeAgreement>', items.lstrip() + '\n        <ram:ApplicableHeaderTradeAgreement>', 1)
    net = Decimal('4743.75') * lines
    vat = cents(net * Decimal('0.19'))
    for old, new in (('10781.25', net), ('2048.44', vat), ('12829.69', net + vat)):
        text = text.replace(old, str(cents(new)))
    return text


def lines_for_size(sample_text, size):
    """The number of lines that makes the invoice about `size` bytes."""
    one = len(large_invoice(sample_text, 1))
    per_line = len(large_invoice(sample_text, 2)) - one
    return max(1, (size - one) // per_line + 1)
