#!/usr/bin/env python3
"""The program's e-invoice check (ui/KositValidator.php through php-cgi, as the host runs it) against
the official rule chain (../shared/einvoice/validate --xrechnung), on invoices of four shapes grown by
large_invoice.py:

  sample      the kit's one-page sample, its first line repeated (no article number, one VAT rate)
  own         an XRechnung the program wrote (kv-einvoice of the fixture's invoice "mixed": article
              numbers, 19 % and 7 %, a document allowance and a shipping charge), its lines repeated
  notes       as own, each line with a note
  allowances  as own, each line with an allowance

It prints, for each shape:
  - the program's time per invoice line at 1,000, 5,000 and 10,000 lines and at the most lines under
    the size limit (24 MB), with each size's ratio to the time per line at 1,000 lines;
  - the 24 MB check's CPU time as a share of PHP's CPU limit (php_settings/limits.ini) and its wall
    time as a share of the host's script limit (host/einvoice/cgi_runner.h);
  - side by side with the official rules at one page, 5 MB and 20 MB: wall and CPU time, peak memory
    (the largest resident set of the process and what it started), verdict, and the ratio;
and, for PDF files, the check of a valid hybrid with a 26 MB scan attached and of a PDF of nothing but
tiny objects (the costliest PDF to read) at the PDF size limit (64 MB): time and peak memory.
Asserts nothing. Run by hand, after building (kv-einvoice-fixture and kv-einvoice):

    python3 bench/einvoice_validation_bench.py [--build build/release] [--runs N] [--shapes own,sample]"""
import argparse
import json
import os
import re
import resource
import sqlite3
import base64
import statistics
import subprocess
import sys
import tempfile
import time

from large_invoice import grow, lines_for_size, SHAPES

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
UI = os.path.join(SOURCE, 'ui')
KIT = next((k for k in (os.path.join(SOURCE, '..', 'shared', 'einvoice', 'validate'),
                        os.path.join(SOURCE, '..', '..', 'shared', 'einvoice', 'validate'))
            if os.path.exists(k)), None)
MB = 1 << 20
SIZE_LIMIT = 24 * MB
PDF_SIZE_LIMIT = 64 * MB
SIDE_BY_SIDE = (None, 5 * MB, 20 * MB)  # None: the invoice as it is, one page
LINE_COUNTS = (1000, 5000, 10000)


def php_limit():
    """PHP's CPU limit of the scripts: limits.ini's, else Debian's php-cgi default."""
    with open(os.path.join(UI, 'php_settings', 'limits.ini'), encoding='utf-8') as f:
        setting = re.search(r'^max_execution_time\s*=\s*(\d+)', f.read(), re.M)
    return int(setting.group(1)) if setting else 30


def host_limit():
    with open(os.path.join(SOURCE, 'host', 'einvoice', 'cgi_runner.h'), encoding='utf-8') as f:
        return int(re.search(r'CGIDefaultTimeLimit\{(\d+)\}', f.read()).group(1)) / 1000


def program(invoice):
    script = os.path.join(UI, 'KositValidator.php')
    param = 'PDFFileName' if invoice.endswith('.pdf') else 'XMLFileName'
    env = {'PATH': os.environ.get('PATH', ''), 'GATEWAY_INTERFACE': 'CGI/1.1', 'REDIRECT_STATUS': '200',
           'SCRIPT_FILENAME': script, param: invoice, 'Version': '1.21', 'BaseDirectory': '',
           'PHP_INI_SCAN_DIR': ':' + os.path.join(UI, 'php_settings')}
    reply = subprocess.run(['php-cgi', script], env=env, cwd=UI, capture_output=True, check=False)
    return b'X-Kalvora-Verdict: pass' in reply.stdout


def kit(invoice):
    return subprocess.run([KIT, invoice, '--xrechnung'], capture_output=True, check=False).returncode == 0


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def measure(run, invoice, runs):
    """Median wall and CPU seconds, the largest resident set in MB, and the verdict. Each run goes
    through a process of its own, so the children's peak is that run's alone."""
    walls, cpus, peaks, passed = [], [], [], None
    for _ in range(runs):
        reader, writer = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(reader)
                start, cpu = time.perf_counter(), children_cpu()
                verdict = run(invoice)
                peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
                os.write(writer, json.dumps([time.perf_counter() - start, children_cpu() - cpu, peak, verdict]).encode())
            finally:
                os._exit(0)
        os.close(writer)
        with os.fdopen(reader) as result:
            wall, cpu, peak, passed = json.loads(result.read())
        os.waitpid(pid, 0)
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)
    return statistics.median(walls), statistics.median(cpus), max(peaks), passed


def program_invoice(build, work):
    """An XRechnung the program wrote: the fixture's invoice "mixed" with a Leitweg-ID, by kv-einvoice."""
    project = os.path.join(work, 'fixture.kv')
    listing = subprocess.run([os.path.join(build, 'tests', 'einvoice', 'kv-einvoice-fixture'), project],
                             capture_output=True, text=True, check=True).stdout
    document = dict(line.split() for line in listing.splitlines())['mixed']
    with sqlite3.connect(project) as db:
        data = json.loads(base64.b64decode(db.execute('SELECT DocumentData FROM Documents WHERE ID=?', (document,)).fetchone()[0]))
        data[0]['DocumentBuyerReference'] = '04011000-12345-35'
        db.execute('UPDATE Documents SET DocumentData=? WHERE ID=?', (base64.b64encode(json.dumps(data).encode()).decode(), document))
    xml = os.path.join(work, 'program.xml')
    subprocess.run([os.path.join(build, 'tools', 'kv-einvoice'), project, document, '--profile', 'XRechnung3', '--xml', xml],
                   check=True)
    return xml


def write(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def report_shape(shape, base_text, work, runs):
    print('\n== shape %s' % shape)
    # Time per line.
    limit_lines = lines_for_size(base_text, shape, SIZE_LIMIT)
    while len(grow(base_text, limit_lines, shape).encode()) > SIZE_LIMIT:
        limit_lines -= 10
    per_line = {}
    print('  %-8s %10s %10s %10s %12s %9s  %s' % ('lines', 'MB', 'wall s', 'CPU s', 'CPU ms/line', 'ratio', 'peak MB'))
    for lines in LINE_COUNTS + (limit_lines,):
        invoice = write(os.path.join(work, '%s-%d.xml' % (shape, lines)), grow(base_text, lines, shape))
        wall, cpu, peak, passed = measure(program, invoice, runs if lines < 10000 else max(1, runs // 2))
        per_line[lines] = cpu / lines
        print('  %-8d %10.1f %10.2f %10.2f %12.3f %9.2f  %7.0f  %s' % (
            lines, os.path.getsize(invoice) / MB, wall, cpu, 1000 * cpu / lines, per_line[lines] / per_line[LINE_COUNTS[0]],
            peak, 'PASS' if passed else 'FAIL'))
        if lines == limit_lines:
            print('  24 MB check: %.0f %% of PHP\'s CPU limit (%d s), %.0f %% of the host\'s limit (%d s)' % (
                100 * cpu / php_limit(), php_limit(), 100 * wall / host_limit(), host_limit()))
        os.remove(invoice)
    # Side by side with the official rules.
    for size in SIDE_BY_SIDE:
        text = base_text if size is None else grow(base_text, lines_for_size(base_text, shape, size), shape)
        invoice = write(os.path.join(work, '%s-side.xml' % shape), text)
        n = runs if size is None or size < 10 * MB else max(1, runs // 2)
        ours, theirs = measure(program, invoice, n), measure(kit, invoice, n)
        print('  %s (%.1f MB, %d lines), median of %d runs' % ('one page' if size is None else '%d MB' % (size // MB),
              os.path.getsize(invoice) / MB, text.count('<ram:IncludedSupplyChainTradeLineItem>'), n))
        for label, (wall, cpu, peak, passed) in (('program (php-cgi KositValidator.php)', ours),
                                                 ('official rules (validate --xrechnung)', theirs)):
            print('    %-40s %8.2f s wall %8.2f s CPU %7.0f MB peak  %s' % (label, wall, cpu, peak, 'PASS' if passed else 'FAIL'))
        print('    ratio program/official: %.2f wall, %.2f CPU' % (ours[0] / theirs[0], ours[1] / theirs[1]))
        os.remove(invoice)


def tiny_objects_pdf(path, size, invoice_xml):
    """A PDF of about size bytes of nothing but tiny objects, with the invoice embedded as factur-x.xml."""
    with open(invoice_xml, 'rb') as f:
        xml = f.read()
    count = int(max(0, size - len(xml)) / 58)  # an object takes about 58 bytes: itself, its xref entry and reference
    out = bytearray(b'%PDF-1.7\n')
    offsets = []

    def add(body):
        offsets.append(len(out))
        out.extend(b'%d 0 obj\n' % len(offsets) + body + b'\nendobj\n')
    add(b'<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(factur-x.xml) 4 0 R] >> >> '
        b'/Filler 6 0 R >>')
    add(b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
    add(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>')
    add(b'<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /EF << /F 5 0 R >> >>')
    add(b'<< /Type /EmbeddedFile /Length %d >>\nstream\n' % len(xml) + xml + b'\nendstream')
    add(b'[' + b' '.join(b'%d 0 R' % (7 + i) for i in range(count)) + b']')
    for _ in range(count):
        add(b'null')
    xref = len(out)
    out.extend(b'xref\n0 %d\n0000000000 65535 f \n' % (len(offsets) + 1))
    out.extend(b''.join(b'%010d 00000 n \n' % offset for offset in offsets))
    out.extend(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(offsets) + 1, xref))
    with open(path, 'wb') as f:
        f.write(out)
    return path


def report_pdfs(work, runs):
    print('\n== PDF files (the program\'s check; qpdf reads the PDF)')
    samples = os.path.join(os.path.dirname(KIT), 'samples')
    scan = os.path.join(work, 'scan.bin')
    with open(scan, 'wb') as f:
        f.write(os.urandom(26 * MB))
    hybrid = os.path.join(work, 'hybrid-scan.pdf')
    subprocess.run(['qpdf', os.path.join(samples, 'hybrid-valid.pdf'), '--add-attachment', scan, '--key=scan.bin',
                    '--', hybrid], check=True)
    os.remove(scan)
    invoice = os.path.join(work, 'factur-x.xml')
    with open(invoice, 'wb') as f:
        f.write(subprocess.run(['qpdf', '--show-attachment=factur-x.xml', hybrid], capture_output=True, check=True).stdout)
    tiny = tiny_objects_pdf(os.path.join(work, 'tiny-objects.pdf'), PDF_SIZE_LIMIT - MB, invoice)
    for label, pdf in (('hybrid with a 26 MB scan', hybrid), ('tiny objects only', tiny)):
        wall, cpu, peak, passed = measure(program, pdf, max(1, runs // 2))
        print('  %-26s %7.1f MB %8.2f s wall %8.2f s CPU %7.0f MB peak  %s' % (
            label, os.path.getsize(pdf) / MB, wall, cpu, peak, 'PASS' if passed else 'FAIL'))
        os.remove(pdf)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(SOURCE, 'build', 'release'))
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--shapes', default=','.join(SHAPES))
    arguments = parser.parse_args()
    # Each line out before the next run forks: a fork must not carry lines not yet written.
    sys.stdout.reconfigure(line_buffering=True)
    if KIT is None:
        sys.exit('the e-invoice kit (../shared/einvoice/validate) is not there')
    print('load average before: %.1f %.1f %.1f' % os.getloadavg())
    with tempfile.TemporaryDirectory() as work:
        bases = {'sample': os.path.join(os.path.dirname(KIT), 'samples', 'xr-valid-01.14a.xml')}
        own = program_invoice(arguments.build, work)
        for shape in filter(None, arguments.shapes.split(',')):
            with open(bases.get(shape, own), encoding='utf-8') as f:
                report_shape(shape, f.read(), work, arguments.runs)
        report_pdfs(work, arguments.runs)
    print('\nload average after: %.1f %.1f %.1f' % os.getloadavg())


if __name__ == '__main__':
    main()
