#!/usr/bin/env python3
"""Compares the program's e-invoice validator (ui/KositValidator.php through php-cgi, with the
environment the CGI runner gives) with the official rule chain of the e-invoice kit
(../shared/einvoice/validate): on every kit sample, every given extra invoice and a table of
variants of valid invoices that each break rules. Both must give the same verdict and the same set
of error rule ids. Expected outcomes come from the kit at run time, so a rule the kit does not
report is never asserted; only the two XRechnung rules on the parties' electronic addresses, which
the kit lacks, are decided from the invoice itself.

usage: kit_comparison.py UI_DIR KIT_VALIDATE [EXTRA_INVOICE...]
exit 0 all agree, 1 a difference, 77 the kit is not there (test skipped)."""
import concurrent.futures
import html
import os
import re
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

from variants import VARIANTS

XRECHNUNG_PREFIX = 'urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_'


# The kit's findings on a file that holds no invoice, by the program's reason for refusing it.
REFUSALS = {'In der PDF-Datei ist keine Rechnung eingebettet': 'NO-EMBEDDED-INVOICE'}


def run_program(ui_dir, path):
    script = os.path.join(ui_dir, 'KositValidator.php')
    param = 'XMLFileName' if path.lower().endswith('.xml') else 'PDFFileName'
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'GATEWAY_INTERFACE': 'CGI/1.1',
           'SERVER_PROTOCOL': 'HTTP/1.1', 'SCRIPT_FILENAME': script, 'SCRIPT_NAME': 'KositValidator.php',
           'REDIRECT_STATUS': '200', 'SERVER_SIGNATURE': 'Kalvora 1.21', 'SERVER_NAME': 'Kalvora 1.21',
           'WEBURL': 'https://kalvora.invalid/', param: path, 'Version': '1.21', 'BaseDirectory': ''}
    reply = subprocess.run(['php-cgi', script], env=env, cwd=ui_dir, stdin=subprocess.DEVNULL,
                           capture_output=True, check=False)
    if reply.stderr:
        raise AssertionError('%s wrote to stderr: %r' % (path, reply.stderr[:300]))
    head, _, body = reply.stdout.decode('utf-8').partition('\r\n\r\n')
    verdict = re.search(r'^X-Kalvora-Verdict: (\w+)', head, re.M)
    ids = {html.unescape(m) for m in re.findall(r'<tr class="bad"><td>[a-z]+</td><td>([^<]*)</td>', body)}
    # A file the program refuses to check stands for the kit's finding of the same kind.
    refusal = re.search(r'<p class="bad">([^<]*)</p>', body)
    if refusal:
        ids |= {kit_id for reason, kit_id in REFUSALS.items() if reason in html.unescape(refusal.group(1))} or {'REFUSED'}
    passed = verdict is not None and verdict.group(1) == 'pass'
    if passed != ('Validation passed' in body):
        raise AssertionError('%s: verdict header and report disagree' % path)
    return passed, ids


def run_kit(kit, path):
    xrechnung = is_xrechnung(path)
    options = ['--xrechnung'] if xrechnung else []
    out = subprocess.run([kit, path] + options, capture_output=True, text=True, check=False)
    if out.returncode not in (0, 1):
        raise AssertionError('kit could not run on %s: %s' % (path, out.stderr[:400]))
    ids = set()
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0] in ('fatal', 'error'):
            ids.add(fields[2])
    missing = missing_electronic_addresses(path) if xrechnung else set()
    return out.returncode == 0 and not missing, ids | missing


# The kit's XRechnung rules lack the released rule set's two Peppol rules that require the parties'
# electronic addresses; what they decide is read from the invoice itself.
ELECTRONIC_ADDRESS_RULES = {'SellerTradeParty': 'PEPPOL-EN16931-R020', 'BuyerTradeParty': 'PEPPOL-EN16931-R010'}
RAM = '{urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100}'
RSM = '{urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100}'


def missing_electronic_addresses(path):
    data = invoice_xml(path)
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return set()
    if root.tag != RSM + 'CrossIndustryInvoice':
        return set()
    agreement = RSM + 'SupplyChainTradeTransaction/' + RAM + 'ApplicableHeaderTradeAgreement/'
    return {rule for party, rule in ELECTRONIC_ADDRESS_RULES.items() for node in root.findall(agreement + RAM + party)
            if node.find(RAM + 'URIUniversalCommunication/' + RAM + 'URIID') is None}


def invoice_xml(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data.startswith(b'%PDF-'):
        out = subprocess.run(['qpdf', '--show-attachment=factur-x.xml', path], capture_output=True, check=False)
        data = out.stdout
    return data


def is_xrechnung(path):
    return XRECHNUNG_PREFIX.encode() in invoice_xml(path)


def make_variants(sample_dir, work_dir):
    for name, base, edits in VARIANTS:
        with open(os.path.join(sample_dir, base), encoding='utf-8') as f:
            text = f.read()
        for old, new, *everywhere in edits:
            if old not in text:
                raise AssertionError('variant %s: text to replace not found: %s' % (name, old))
            text = text.replace(old, new, -1 if everywhere else 1)
        path = os.path.join(work_dir, name + '.xml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        yield path


def main():
    ui_dir, kit = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.access(kit, os.X_OK):
        print('SKIP: e-invoice kit not found at %s' % kit)
        return 77
    sample_dir = os.path.join(os.path.dirname(kit), 'samples')
    samples = sorted(os.path.join(sample_dir, f) for f in os.listdir(sample_dir) if f.endswith(('.xml', '.pdf')))
    failures = 0
    broken = set()
    with tempfile.TemporaryDirectory() as work:
        cases = samples + sys.argv[3:] + list(make_variants(sample_dir, work))
        # The kit starts a JVM per invoice; a few cases at a time keep the run to minutes.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = pool.map(lambda path: (path, run_kit(kit, path), run_program(ui_dir, path)), cases)
            for path, expected, actual in results:
                label = os.path.basename(path)
                state = 'ok' if expected == actual else 'DIFFERENT'
                print('%-9s %-40s kit %s %s | program %s %s' % (state, label, 'PASS' if expected[0] else 'FAIL',
                      ' '.join(sorted(expected[1])) or '-', 'PASS' if actual[0] else 'FAIL', ' '.join(sorted(actual[1])) or '-'))
                failures += expected != actual
                broken |= expected[1]
    print('rule ids broken and matched across the cases: %d' % len(broken))
    print('%d difference(s)' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
