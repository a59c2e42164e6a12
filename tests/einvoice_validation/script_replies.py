#!/usr/bin/env python3
"""The e-invoice scripts of the UI folder as the host runs them (php-cgi, CGI environment, file
parameters): verdict header, escaping of invoice text, refused DOCTYPE, bad input, schema check.

usage: script_replies.py UI_DIR SAMPLE_DIR     (SAMPLE_DIR: the e-invoice kit's samples)"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

UI_DIR = SAMPLES = None


def run_script(script, path, php_options=(), **extra):
    script_path = os.path.join(UI_DIR, script)
    param = 'XMLFileName' if path.lower().endswith('.xml') else 'PDFFileName'
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'GATEWAY_INTERFACE': 'CGI/1.1',
           'SERVER_PROTOCOL': 'HTTP/1.1', 'SCRIPT_FILENAME': script_path, 'SCRIPT_NAME': script,
           'REDIRECT_STATUS': '200', param: path, 'Version': '1.21'}
    env.update(extra)
    # The limit only keeps a hanging script from stopping the suite: the host allows 240 s.
    reply = subprocess.run(['php-cgi', *php_options, script_path], env=env, cwd=UI_DIR, stdin=subprocess.DEVNULL,
                           capture_output=True, check=False, timeout=300)
    assert reply.stderr == b'', reply.stderr[:300]
    head, _, body = reply.stdout.decode('utf-8').partition('\r\n\r\n')
    verdict = re.search(r'^X-Kalvora-Verdict: (\w+)', head, re.M)
    return (verdict.group(1) if verdict else None), body


def variant(tmp, base, old, new, name='variant.xml'):
    with open(os.path.join(SAMPLES, base), encoding='utf-8') as f:
        text = f.read()
    assert old in text
    path = os.path.join(tmp, name)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new))
    return path


class ValidatorReplies(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_verdict_header_matches_the_report(self):
        for script in ('KositValidator.php', 'XsdValidator.php'):
            for sample, verdict in (('xr-valid-01.14a.xml', 'pass'), ('hybrid-valid.pdf', 'pass'),
                                    ('plain-no-attachment.pdf', 'fail'), ('doctype-refused.xml', 'fail')):
                with self.subTest(script=script, sample=sample):
                    got, body = run_script(script, os.path.join(SAMPLES, sample))
                    self.assertEqual(got, verdict)
                    self.assertEqual('Validation passed' in body, verdict == 'pass')

    def test_invoice_text_cannot_spell_the_passing_phrase(self):
        # The amount is invalid (schema error echoes it) and the seller name carries markup.
        path = variant(self.tmp.name, 'broken-tax-total.xml', '<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>',
                       '<ram:DuePayableAmount>Validation passed<![CDATA[<script>alert(1)</script>]]></ram:DuePayableAmount>')
        for script in ('KositValidator.php', 'XsdValidator.php'):
            with self.subTest(script=script):
                got, body = run_script(script, path)
                self.assertEqual(got, 'fail')
                self.assertNotIn('Validation passed', body)
                self.assertIn('Validation&#32;passed&lt;script&gt;', body)  # echoed in the schema error
                self.assertNotIn('<script', body)

    def test_schema_check_uses_the_uncoupled_code_lists(self):
        # The CEN example uses allowance reason codes newer than the D16B code lists.
        self.assertEqual(run_script('XsdValidator.php', os.path.join(SAMPLES, 'cen-CII_example5.xml'))[0], 'pass')
        path = variant(self.tmp.name, 'xr-valid-01.14a.xml', '<ram:BuyerReference>', '<ram:Unknown/><ram:BuyerReference>')
        got, body = run_script('XsdValidator.php', path)
        self.assertEqual(got, 'fail')
        self.assertIn('CII-D16B-XSD', body)

    def test_unreadable_input_is_reported_not_passed(self):
        cases = {'missing file': os.path.join(self.tmp.name, 'nowhere.xml'),
                 'not xml': variant(self.tmp.name, 'xr-valid-01.14a.xml', '<', '[', 'garbage.xml')}
        for label, path in cases.items():
            for script in ('KositValidator.php', 'XsdValidator.php'):
                with self.subTest(case=label, script=script):
                    got, body = run_script(script, path)
                    self.assertEqual(got, 'fail')
                    self.assertNotIn('Validation passed', body)

    def test_forced_xrechnung_scenario(self):
        path = os.path.join(SAMPLES, 'cen-CII_example5.xml')
        self.assertEqual(run_script('KositValidator.php', path)[0], 'pass')
        got, body = run_script('KositValidator.php', path, Scenario='XRechnung')
        self.assertEqual(got, 'fail')
        self.assertIn('BR-DE-', body)


class HostileFiles(unittest.TestCase):
    """Files that would tie up the scripts get a German reason, and a failing verdict from the checks."""
    SCRIPTS = {'KositValidator.php': 'fail', 'XsdValidator.php': 'fail', 'documentreader.php': None}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_entity_expansion_is_refused(self):
        # A few hundred bytes that expand to 10^9 characters in an attribute and in the text.
        entities = '<!ENTITY a0 "xxxxxxxxxx">' + ''.join(
            '<!ENTITY a%d "%s">' % (i, ('&a%d;' % (i - 1)) * 10) for i in range(1, 9))
        path = os.path.join(self.tmp.name, 'expansion.xml')
        with open(path, 'w') as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE rsm:CrossIndustryInvoice [%s]>\n'
                    '<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"'
                    ' a="&a8;">&a8;</rsm:CrossIndustryInvoice>\n' % entities)
        self.assertLess(os.path.getsize(path), 1000)
        for script, verdict in self.SCRIPTS.items():
            with self.subTest(script=script):
                got, body = run_script(script, path)
                self.assertEqual(got, verdict)
                self.assertIn('entity', body)
                self.assertIn('NOT-WELLFORMED' if verdict else 'keine lesbare E-Rechnung', body)

    def test_file_beyond_the_memory_limit(self):
        path = variant(self.tmp.name, 'xr-valid-01.14a.xml', 'Invoice Note Description', 'Notiz ' * 500000)
        for script, verdict in self.SCRIPTS.items():
            with self.subTest(script=script):
                got, body = run_script(script, path, php_options=('-d', 'memory_limit=4M'))
                self.assertEqual(got, verdict)
                self.assertIn('Die Datei ist zu groß für die Verarbeitung', body)
                self.assertNotIn('Validation passed', body)

    def test_check_beyond_the_time_limit(self):
        # An invoice of 8,000 lines takes a few seconds of CPU time to check: more than the 2 s given here.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'bench'))
        sys.dont_write_bytecode = True  # nothing is left in the source tree
        from large_invoice import grow
        with open(os.path.join(SAMPLES, 'xr-valid-01.14a.xml'), encoding='utf-8') as f:
            text = grow(f.read(), 8000, 'sample')
        path = os.path.join(self.tmp.name, 'long.xml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        got, body = run_script('KositValidator.php', path, php_options=('-d', 'max_execution_time=2'))
        self.assertEqual(got, 'fail')
        self.assertEqual(re.search(r'<p class="bad">(.*?)</p>', body).group(1),
                         'Die Prüfung konnte nicht ausgeführt werden: Die Verarbeitung der Datei hat länger gedauert, '
                         'als PHP einem Skript erlaubt (2 Sekunden Rechenzeit).')


class FilesWithoutAnInvoice(unittest.TestCase):
    """A file the scripts read no invoice from is refused with one German reason, the same for the checks
    (after their lead) and the readable view; XML that breaks after its first element fails the checks."""
    NO_INVOICE = 'Die Datei enthält keine lesbare E-Rechnung: '
    LEADS = (('KositValidator.php', 'fail', 'Die Prüfung konnte nicht ausgeführt werden: '),
             ('XsdValidator.php', 'fail', 'Die Prüfung konnte nicht ausgeführt werden: '),
             ('documentreader.php', None, ''))

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def embed(self, data, name):
        """A PDF without an invoice with data embedded as factur-x.xml (compressed)."""
        attachment = self.write('factur-x.xml', data)
        path = os.path.join(self.tmp.name, name)
        subprocess.run(['qpdf', os.path.join(SAMPLES, 'plain-no-attachment.pdf'), '--add-attachment', attachment,
                        '--key=factur-x.xml', '--filename=factur-x.xml', '--', '--compress-streams=y',
                        '--object-streams=disable', '--qdf', path], check=True)
        return path

    def damaged(self):
        """A PDF whose embedded factur-x.xml cannot be decompressed: its stream's bytes are overwritten."""
        path = self.embed(b'<?xml version="1.0"?>\n<a>' + b'x' * 200 + b'</a>\n', 'beschaedigt.pdf')
        with open(path, 'rb') as f:
            data = f.read()
        head = data.index(b'/Type /EmbeddedFile')
        start = data.index(b'stream\n', head) + len(b'stream\n')
        end = data.index(b'\nendstream', start)
        with open(path, 'wb') as f:
            f.write(data[:start] + b'Z' * (end - start) + data[end:])
        return path

    def test_a_file_without_xml_or_embedded_invoice_is_refused_with_one_german_reason(self):
        neither = self.NO_INVOICE + 'Sie ist weder eine XML-Datei noch eine PDF-Datei.'
        junk_inside = self.write('junk.xml', b'\x89PNG\r\n\x1a\n\x00\x00')
        subprocess.run(['qpdf', os.path.join(SAMPLES, 'plain-no-attachment.pdf'), '--add-attachment', junk_inside,
                        '--key=factur-x.xml', '--filename=factur-x.xml', '--', os.path.join(self.tmp.name, 'junk.pdf')],
                       check=True)
        cases = {
            'empty': (self.write('leer.xml', b''), neither),
            'binary': (self.write('bild.png', b'\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00'), neither),
            'declaration only': (self.write('nur-kopf.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n'), neither),
            'pdf without invoice': (os.path.join(SAMPLES, 'plain-no-attachment.pdf'),
                                    self.NO_INVOICE + 'In der PDF-Datei ist keine Rechnung eingebettet (factur-x.xml, '
                                    'xrechnung.xml oder zugferd-invoice.xml).'),
            'pdf with junk embedded': (os.path.join(self.tmp.name, 'junk.pdf'),
                                       self.NO_INVOICE + 'Die in der PDF-Datei eingebettete Datei factur-x.xml enthält '
                                       'keine XML-Daten.'),
            'pdf with an empty file embedded': (self.embed(b'', 'leer.pdf'),
                                                self.NO_INVOICE + 'Die in der PDF-Datei eingebettete Datei factur-x.xml '
                                                'ist leer.'),
            'pdf with a damaged embedded file': (self.damaged(),
                                                 self.NO_INVOICE + 'Die in der PDF-Datei eingebettete Datei '
                                                 'factur-x.xml kann nicht gelesen werden.'),
            'unknown encoding': (self.write('kodierung.xml', b'<?xml version="1.0" encoding="foo-bar"?>\n<a/>\n'),
                                 self.NO_INVOICE + 'Sie nennt in ihrer XML-Deklaration die unbekannte '
                                 'Zeichenkodierung „foo-bar“.'),
            'latin-1 without declaration': (self.write('latin1.xml', '<?xml version="1.0"?>\n<a>\n<b>Müller</b>\n</a>\n'
                                                       .encode('latin-1')),
                                            self.NO_INVOICE + 'Sie ist ab Zeile 3 nicht in UTF-8 kodiert und gibt keine '
                                            'Zeichenkodierung an.'),
            'latin-1 declared as UTF-8': (self.write('latin1-utf8.xml', '<?xml version="1.0" encoding="utf-8"?>\n<a>\n'
                                                     '<b>Müller</b>\n</a>\n'.encode('latin-1')),
                                          self.NO_INVOICE + 'Sie ist ab Zeile 3 nicht in UTF-8 kodiert, obwohl ihre '
                                          'XML-Deklaration UTF-8 angibt.'),
            'latin-1 declared as UTF-8 embedded': (self.embed('<?xml version="1.0" encoding="UTF-8"?>\n<a>Müller</a>\n'
                                                              .encode('latin-1'), 'latin1-utf8.pdf'),
                                                   self.NO_INVOICE + 'Die in der PDF-Datei eingebettete Datei '
                                                   'factur-x.xml ist ab Zeile 2 nicht in UTF-8 kodiert, obwohl ihre '
                                                   'XML-Deklaration UTF-8 angibt.'),
            'latin-1 invoice embedded': (self.embed('<?xml version="1.0"?>\n<a>Müller</a>\n'.encode('latin-1'),
                                                    'latin1.pdf'),
                                         self.NO_INVOICE + 'Die in der PDF-Datei eingebettete Datei factur-x.xml ist ab '
                                         'Zeile 2 nicht in UTF-8 kodiert und gibt keine Zeichenkodierung an.'),
        }
        for label, (path, reason) in cases.items():
            for script, verdict, lead in self.LEADS:
                with self.subTest(case=label, script=script):
                    got, body = run_script(script, path)
                    self.assertEqual(got, verdict)
                    self.assertEqual(re.search(r'<p class="bad">(.*?)</p>', body).group(1), lead + reason)
                    self.assertNotIn('<table', body)

    def test_xml_that_breaks_after_its_first_element_fails_the_checks(self):
        deep = self.write('tief.xml', b'<?xml version="1.0"?>\n' + b'<a>\n' * 300 + b'</a>' * 300)
        depth = 'Die XML-Daten sind ab Zeile 259 tiefer als 256 Ebenen verschachtelt.'
        cut = self.write('abgebrochen.xml', b'<rsm:CrossIndustryInvoice xmlns:rsm="urn:x"><a>')
        for script, verdict, _ in self.LEADS:
            with self.subTest(script=script):
                got, body = run_script(script, deep)
                self.assertEqual(got, verdict)
                if verdict:
                    self.assertIn('<td>NOT-WELLFORMED</td><td>' + depth + '</td>', body)
                    self.assertNotIn('<p class="bad">', body)
                    got, body = run_script(script, cut)
                    self.assertEqual(got, 'fail')
                    self.assertIn('<td>NOT-WELLFORMED</td><td>Die XML-Daten enden in Zeile 1, bevor alle Elemente '
                                  'geschlossen sind.</td>', body)
                else:
                    self.assertEqual(re.search(r'<p class="bad">(.*?)</p>', body).group(1), self.NO_INVOICE + depth)


class SizeLimits(unittest.TestCase):
    """The 24 MB limit holds for the invoice's XML, in a PDF for the embedded invoice; a PDF file itself
    only above 64 MB. Every refusal states both limits."""
    LIMITS = ('E-Rechnungen werden geprüft und angezeigt als XML-Datei bis 24 MB und als PDF-Datei bis 64 MB '
              'mit einer eingebetteten Rechnung bis 24 MB.')

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def attach(self, pdf, attachment, key, out):
        subprocess.run(['qpdf', os.path.join(SAMPLES, pdf), '--add-attachment', attachment, '--key=' + key,
                        '--filename=' + key, '--', self.path(out)], check=True)
        return self.path(out)

    def test_a_hybrid_with_a_large_scan_attached_is_checked_and_shown(self):
        with open(self.path('scan.bin'), 'wb') as f:
            f.write(os.urandom(26 << 20))
        pdf = self.attach('hybrid-valid.pdf', self.path('scan.bin'), 'scan.bin', 'mit-scan.pdf')
        self.assertGreater(os.path.getsize(pdf), 26 << 20)
        kit = subprocess.run([os.path.join(SAMPLES, '..', 'validate'), pdf, '--xrechnung'], capture_output=True, text=True)
        self.assertEqual(kit.returncode, 0, kit.stdout)
        got, body = run_script('KositValidator.php', pdf)
        self.assertEqual(got, 'pass', body[:2000])
        _, view = run_script('documentreader.php', pdf)
        for text in ('Rechnung 1234567', '[Seller name]', 'Beratung', '12.829,69'):
            self.assertIn(text, view)

    def test_what_lies_beyond_a_limit_is_refused_with_both_limits(self):
        with open(os.path.join(SAMPLES, 'xr-valid-01.14a.xml'), 'rb') as f:
            sample = f.read()
        xml = self.path('gross.xml')
        with open(xml, 'wb') as f:
            f.write(sample + b' ' * ((25 << 20) - len(sample)))
        pdf = self.path('riesig.pdf')
        with open(pdf, 'wb') as f:
            f.write(b'%PDF-1.7\n')
            f.truncate(65 << 20)
        embedded = self.attach('plain-no-attachment.pdf', xml, 'factur-x.xml', 'eingebettet.pdf')
        for path, refusal in ((xml, 'Die Datei ist mit 25 MB zu groß: '),
                              (pdf, 'Die Datei ist mit 65 MB zu groß: '),
                              (embedded, 'Die in der PDF-Datei eingebettete Rechnung ist mit mehr als 24 MB zu groß: ')):
            for script, verdict, before in (('KositValidator.php', 'fail', 'Die Prüfung konnte nicht ausgeführt werden: '),
                                            ('documentreader.php', None, '')):
                with self.subTest(file=os.path.basename(path), script=script):
                    got, body = run_script(script, path)
                    self.assertEqual(got, verdict)
                    self.assertEqual(re.search(r'<p class="bad">(.*?)</p>', body).group(1), before + refusal + self.LIMITS)


class ContextFreeParts(unittest.TestCase):
    """The parts of a rule test decided once per invoice must be exactly those that read no node."""

    def test_which_parts_read_the_context(self):
        cases = [('//rsm:SupplyChainTradeTransaction/ram:ApplicableTradeTax', True),
                 ("count(//ram:A[ram:B = 'S']) >= 2", True), ("normalize-space(/a/b) != ''", True),
                 ('/a/b * 2 > 1', True), ("contains(' A B ', concat(' ', /a/@x, ' '))", True), ('true()', True),
                 ('not(@unitCode)', False), ('ram:X > 0', False), ('string-length(name()) > 3', False),
                 ('normalize-space(.) = 1', False), ('self::ram:A', False), ('/a/b and c', False),
                 ('../ram:X', False), ('text()', False), ('*', False), ("php:function('F', .)", False)]
        code = ("require 'einvoice_rules/context_free_parts.php';"
                "foreach (json_decode($argv[1]) as [$e, $w]) echo json_encode(KvContextFreeParts::IsContextFree($e)), \"\\n\";")
        out = subprocess.run(['php', '-r', code, json.dumps(cases)], cwd=UI_DIR, capture_output=True, text=True, check=True)
        self.assertEqual([(e, json.loads(v)) for (e, _), v in zip(cases, out.stdout.split())], cases)

    def test_reduced_tests_give_the_same_verdict(self):
        code = ("require 'einvoice_rules/context_free_parts.php';"
                "$parts = new KvContextFreeParts(function ($p) { echo \"once: $p\\n\"; return str_contains($p, 'yes'); });"
                "foreach (json_decode($argv[1]) as $t) echo $parts->Reduce($t), \"\\n\";")
        tests = ["not(@unitCode) or (/r/yes/@unitCode)", "(ram:A and /x/no) or ram:B", "/a/yes", "(ram:A = 'and or /x') or ram:B[x or /y]"]
        out = subprocess.run(['php', '-r', code, json.dumps(tests)], cwd=UI_DIR, capture_output=True, text=True, check=True)
        self.assertEqual(out.stdout.splitlines(), [
            'once: /r/yes/@unitCode', '((not(@unitCode)) or true())',
            'once: /x/no', '(((ram:A) and false()) or (ram:B))',
            'once: /a/yes', 'true()',
            "((ram:A = 'and or /x') or (ram:B[x or /y]))"])


class Visualisation(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_shows_the_invoice_in_german(self):
        for sample in ('xr-valid-01.14a.xml', 'hybrid-valid.pdf'):
            with self.subTest(sample=sample):
                _, body = run_script('documentreader.php', os.path.join(SAMPLES, sample))
                for text in ('Rechnung 1234567', '[Seller name]', '[Buyer name]', 'Beratung', '4.743,75',
                             '10.781,25', '2.048,44', '12.829,69', 'DE79000000001234567890', '13.04.2018'):
                    self.assertIn(text, body)
                self.assertIn("default-src 'none'", body)

    def test_shows_parties_period_references_reasons_and_code_names(self):
        # A credit note with the payee and delivery party of the sample, a second bank account,
        # a reference to the corrected invoice and a document allowance and charge with reasons.
        with open(os.path.join(SAMPLES, 'xr-valid-01.14a.xml'), encoding='utf-8') as f:
            text = f.read()
        tax = '<ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>%s</ram:CategoryCode><ram:RateApplicablePercent>%s</ram:RateApplicablePercent></ram:CategoryTradeTax>'
        for old, new in (
                ('<ram:TypeCode>380</ram:TypeCode>', '<ram:TypeCode>381</ram:TypeCode>'),
                ('</ram:SpecifiedTradeSettlementHeaderMonetarySummation>', '</ram:SpecifiedTradeSettlementHeaderMonetarySummation>'
                 '<ram:InvoiceReferencedDocument><ram:IssuerAssignedID>RE-0815</ram:IssuerAssignedID><ram:FormattedIssueDateTime>'
                 '<qdt:DateTimeString format="102">20180301</qdt:DateTimeString></ram:FormattedIssueDateTime></ram:InvoiceReferencedDocument>'),
                ('</ram:SpecifiedTradeSettlementPaymentMeans>', '</ram:SpecifiedTradeSettlementPaymentMeans><ram:SpecifiedTradeSettlementPaymentMeans>'
                 '<ram:TypeCode>58</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID>'
                 '<ram:AccountName>Zweitbank Köln</ram:AccountName></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>'),
                ('<ram:ApplicableTradeTax>\n                <ram:CalculatedAmount>',
                 '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator>'
                 '<ram:CalculationPercent>2</ram:CalculationPercent><ram:BasisAmount>100.00</ram:BasisAmount><ram:ActualAmount>2.00</ram:ActualAmount>'
                 '<ram:Reason>Treuerabatt</ram:Reason>' + tax % ('S', '19') + '</ram:SpecifiedTradeAllowanceCharge>'
                 '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator>'
                 '<ram:ActualAmount>5.00</ram:ActualAmount><ram:ReasonCode>FC</ram:ReasonCode><ram:Reason>Frachtkosten</ram:Reason>'
                 + tax % ('E', '0') + '</ram:SpecifiedTradeAllowanceCharge><ram:ApplicableTradeTax>\n                <ram:CalculatedAmount>')):
            self.assertIn(old, text)
            text = text.replace(old, new, 1)
        path = os.path.join(self.tmp.name, 'credit-note.xml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        _, body = run_script('documentreader.php', path)
        for shown in ('Gutschrift 1234567', 'Bezug auf Rechnung', 'RE-0815 (vom 01.03.2018)',
                      'Abrechnungszeitraum', '13.04.2018 – 13.04.2018',
                      'Zahlungsempfänger', '[Payee name]', 'Lieferung an', '[Deliver to party name]', '[Deliver to street]',
                      'DE79000000001234567890', 'DE02120300000000202051', 'Zweitbank Köln',
                      'Nachlass', 'Treuerabatt', '2\u00a0% von 100,00', 'Zuschlag', 'Frachtkosten (Code FC)', 'Steuerbefreit (E) 0\u00a0%',
                      '33 Stück', 'Umsatzsteuer zum Regelsatz (S) 19\u00a0%'):
            self.assertIn(shown, body)
        self.assertNotIn('XPP', body)

    def test_shows_representative_line_charges_debit_addresses_and_german_numbers(self):
        # The sample with a line of 2.5 hours at 19.00 %, a line allowance, a direct debit with its
        # mandate, the payment means text and the VAT total in the accounting currency; the sample
        # itself has the tax representative, the electronic addresses and the register numbers.
        with open(os.path.join(SAMPLES, 'xr-valid-01.14a.xml'), encoding='utf-8') as f:
            text = f.read()
        for old, new in (
                ('<ram:BilledQuantity unitCode="XPP">33</ram:BilledQuantity>', '<ram:BilledQuantity unitCode="HUR">2.5</ram:BilledQuantity>'),
                ('<ram:RateApplicablePercent>19</ram:RateApplicablePercent>', '<ram:RateApplicablePercent>19.00</ram:RateApplicablePercent>'),
                ('<ram:SpecifiedTradeSettlementLineMonetarySummation>',
                 '<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator>'
                 '<ram:CalculationPercent>2.5</ram:CalculationPercent><ram:BasisAmount>1000.00</ram:BasisAmount>'
                 '<ram:ActualAmount>25.00</ram:ActualAmount><ram:Reason>Mengenrabatt</ram:Reason></ram:SpecifiedTradeAllowanceCharge>'
                 '<ram:SpecifiedTradeSettlementLineMonetarySummation>'),
                ('<ram:PaymentReference>', '<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:PaymentReference>'),
                ('<ram:TypeCode>58</ram:TypeCode>', '<ram:TypeCode>58</ram:TypeCode><ram:Information>Bitte Rechnungsnummer angeben</ram:Information>'),
                ('<ram:DueDateDateTime>', '<ram:DirectDebitMandateID>MANDAT-2026-17</ram:DirectDebitMandateID><ram:DueDateDateTime>'),
                ('<ram:TaxTotalAmount currencyID="EUR">2048.44</ram:TaxTotalAmount>',
                 '<ram:TaxTotalAmount currencyID="EUR">2048.44</ram:TaxTotalAmount><ram:TaxTotalAmount currencyID="USD">2210.26</ram:TaxTotalAmount>')):
            self.assertIn(old, text)
            text = text.replace(old, new, 1)
        path = os.path.join(self.tmp.name, 'details.xml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        _, body = run_script('documentreader.php', path)
        for shown in ('<h2>Steuervertreter</h2>', '[Seller tax representative name]', 'DE124567',
                      'Nachlass: Mengenrabatt 2,5\u00a0% von 1.000,00 = 25,00', 'Mandatsreferenz', 'MANDAT-2026-17',
                      'Gläubiger-ID', 'DE98ZZZ09999999999', 'Hinweis zur Zahlung', 'Bitte Rechnungsnummer angeben',
                      'Elektronische Adresse', 'seller@email.de (Schema EM)', 'buyer@info.de (Schema EM)',
                      'Umsatzsteuer in Buchungswährung (USD)', '2.210,26', 'Registernummer', 'HRB 123', 'HRB 3456',
                      '2,5 Stunde', '19,00\u00a0%'):
            self.assertIn(shown, body)
        for english in ('2.5 Stunde', '19.00\u00a0%', '19.00 %'):
            self.assertNotIn(english, body)
        umsatzsteuer = re.findall(r'<th>Umsatzsteuer</th><td class="num">([^<]*)</td>', body)
        self.assertEqual(umsatzsteuer, ['2.048,44'], 'the invoice-currency total keeps its own row')

    def test_shows_line_notes_and_item_attributes_as_text(self):
        # A line with a note of two lines that carries markup characters and two attributes of its item.
        path = variant(self.tmp.name, 'xr-valid-01.14a.xml',
                       '<ram:LineID>1</ram:LineID>\n            </ram:AssociatedDocumentLineDocument>\n'
                       '            <ram:SpecifiedTradeProduct>\n                <ram:Name>Beratung</ram:Name>',
                       '<ram:LineID>1</ram:LineID><ram:IncludedNote><ram:Content>\u00d6l &amp; Wasser &lt;nicht&gt; mischen\n'
                       'Bitte k\u00fchl lagern</ram:Content></ram:IncludedNote></ram:AssociatedDocumentLineDocument>'
                       '<ram:SpecifiedTradeProduct><ram:Name>Beratung</ram:Name>'
                       '<ram:ApplicableProductCharacteristic><ram:Description>Farbe</ram:Description><ram:Value>rot</ram:Value>'
                       '</ram:ApplicableProductCharacteristic><ram:ApplicableProductCharacteristic><ram:Description>Ma&#223;e'
                       '</ram:Description><ram:Value>&lt;20 cm</ram:Value></ram:ApplicableProductCharacteristic>')
        _, body = run_script('documentreader.php', path)
        cell = re.search(r'<td>Beratung(.*?)</td>', body, re.S).group(1)
        self.assertEqual(cell, '<br><small></small><br><small>Bemerkung: \u00d6l &amp; Wasser &lt;nicht&gt; mischen<br />\n'
                               'Bitte k\u00fchl lagern</small><br><small>Farbe: rot</small><br><small>Ma\u00dfe: &lt;20 cm</small>')

    def test_markup_in_fields_shows_as_text(self):
        path = variant(self.tmp.name, 'xr-valid-01.14a.xml', '[Seller name]', '<![CDATA[<script>alert("x")</script>]]>')
        path = variant(self.tmp.name, os.path.relpath(path, SAMPLES), '<ram:Name>Beratung</ram:Name>',
                       '<ram:Name>&lt;script&gt;alert(1)&lt;/script&gt;</ram:Name>', 'markup.xml')
        _, body = run_script('documentreader.php', path)
        self.assertNotIn('<script', body)
        self.assertIn('&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;', body)
        self.assertIn('&lt;script&gt;alert(1)&lt;/script&gt;', body)

    def test_offers_each_attached_file_for_saving(self):
        # "Stundenzettel <1>.pdf" holds the bytes "%PDF-1.4 Stunden"; the second attachment is not Base64.
        path = variant(self.tmp.name, 'xr-valid-01.14a.xml', '</ram:ApplicableHeaderTradeAgreement>',
                       '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>ST-7</ram:IssuerAssignedID>'
                       '<ram:TypeCode>916</ram:TypeCode><ram:Name>Stundennachweis M\u00e4rz</ram:Name>'
                       '<ram:AttachmentBinaryObject mimeCode="application/pdf" filename="Stundenzettel &lt;1&gt;.pdf">'
                       'JVBERi0xLjQg\n U3R1bmRlbg==</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>'
                       '<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>X</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode>'
                       '<ram:AttachmentBinaryObject mimeCode="text/csv" filename="kaputt.csv">***</ram:AttachmentBinaryObject>'
                       '</ram:AdditionalReferencedDocument></ram:ApplicableHeaderTradeAgreement>')
        _, body = run_script('documentreader.php', path)
        self.assertIn('<h2>Anhänge</h2>', body)
        self.assertIn('Stundenzettel &lt;1&gt;.pdf', body)
        self.assertIn('Stundennachweis März', body)
        self.assertIn('16 Bytes', body)
        links = re.findall(r'<a class="download" href="([^"]*)">', body)
        self.assertEqual(len(links), 1, 'the unreadable attachment has no link')
        self.assertEqual(links[0], 'embedded_download.html?filename=Stundenzettel%20%3C1%3E.pdf&amp;data=JVBERi0xLjQgU3R1bmRlbg%3D%3D')
        self.assertIn('nicht lesbar', body)
        self.assertIn("default-src 'none'", body, 'the view itself still runs no script')

    def test_refuses_what_it_cannot_show(self):
        cases = {'doctype': (os.path.join(SAMPLES, 'doctype-refused.xml'), 'DOCTYPE'),
                 'no invoice in pdf': (os.path.join(SAMPLES, 'plain-no-attachment.pdf'), 'keine lesbare E-Rechnung')}
        for label, (path, message) in cases.items():
            with self.subTest(case=label):
                _, body = run_script('documentreader.php', path)
                self.assertIn(message, body)
                self.assertNotIn('ext;', body)


if __name__ == '__main__':
    UI_DIR, SAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.path.isdir(SAMPLES):
        print('SKIP: e-invoice kit samples not found at %s' % SAMPLES)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
