#!/usr/bin/env python3
"""One e-invoice validation by the program (ui/KositValidator.php through php-cgi, as the host runs
it) against one by the official rule chain (../shared/einvoice/validate) on the same invoice: the
kit's one-page sample, and valid invoices of about 5 MB and 20 MB built from it (its first line
repeated). Prints the median wall time, the CPU time and the peak memory (largest resident set of
the process and what it started) of several runs of each; asserts nothing. Run by hand:

    python3 bench/einvoice_validation_bench.py [INVOICE] [RUNS]

With INVOICE, only that invoice is measured."""
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

from large_invoice import large_invoice, lines_for_size

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.join(HERE, '..', 'ui')
KIT = next((k for k in (os.path.join(HERE, '..', '..', 'shared', 'einvoice', 'validate'),
                        os.path.join(HERE, '..', '..', '..', 'shared', 'einvoice', 'validate'))
            if os.path.exists(k)), None)
LARGE_SIZES = (5_000_000, 20_000_000)


def program(invoice):
    script = os.path.abspath(os.path.join(UI, 'KositValidator.php'))
    env = {'PATH': os.environ.get('PATH', ''), 'GATEWAY_INTERFACE': 'CGI/1.1', 'REDIRECT_STATUS': '200',
           'SCRIPT_FILENAME': script, 'XMLFileName': invoice, 'Version': '1.21', 'BaseDirectory': '',
           'PHP_INI_SCAN_DIR': ':' + os.path.join(os.path.dirname(script), 'php_settings')}
    reply = subprocess.run(['php-cgi', script], env=env, cwd=os.path.dirname(script), capture_output=True, check=True)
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
            os.close(reader)
            start, cpu = time.perf_counter(), children_cpu()
            verdict = run(invoice)
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
            os.write(writer, json.dumps([time.perf_counter() - start, children_cpu() - cpu, peak, verdict]).encode())
            os._exit(0)
        os.close(writer)
        with os.fdopen(reader) as result:
            wall, cpu, peak, passed = json.loads(result.read())
        os.waitpid(pid, 0)
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)
    return statistics.median(walls), statistics.median(cpus), max(peaks), passed


def report(invoice, runs):
    ours = measure(program, invoice, runs)
    theirs = measure(kit, invoice, runs)
    print('invoice: %s (%d bytes), median of %d runs' % (os.path.basename(invoice), os.path.getsize(invoice), runs))
    for label, (wall, cpu, peak, passed) in (('program validator (php-cgi KositValidator.php)', ours),
                                             ('official rule chain (validate --xrechnung)', theirs)):
        print('  %-48s %8.3f s wall %8.3f s CPU %8.1f MB peak  %s' % (label, wall, cpu, peak,
                                                                     'PASS' if passed else 'FAIL'))
    print('  ratio program/official: %.3f wall, %.3f CPU' % (ours[0] / theirs[0], ours[1] / theirs[1]))


def main():
    if KIT is None:
        sys.exit('the e-invoice kit (../shared/einvoice/validate) is not there')
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if len(sys.argv) > 1:
        report(os.path.abspath(sys.argv[1]), runs)
        return
    sample = os.path.join(os.path.dirname(KIT), 'samples', 'xr-valid-01.14a.xml')
    report(sample, runs)
    with open(sample, encoding='utf-8') as f:
        text = f.read()
    with tempfile.TemporaryDirectory() as work:
        for size in LARGE_SIZES:
            large = os.path.join(work, 'invoice-%d-MB.xml' % (size // 1_000_000))
            with open(large, 'w', encoding='utf-8') as f:
                f.write(large_invoice(text, lines_for_size(text, size)))
            report(large, max(1, runs // 2))


if __name__ == '__main__':
    main()
