#!/usr/bin/env python3
"""One e-invoice validation by the program (ui/KositValidator.php through php-cgi, as the host runs
it) against one by the official rule chain (../shared/einvoice/validate) on the same invoice.
Prints the median wall time of several runs of each; asserts nothing. Run by hand:

    python3 bench/einvoice_validation_bench.py [INVOICE] [RUNS]"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.join(HERE, '..', 'ui')
KIT = next((k for k in (os.path.join(HERE, '..', '..', 'shared', 'einvoice', 'validate'),
                        os.path.join(HERE, '..', '..', '..', 'shared', 'einvoice', 'validate'))
            if os.path.exists(k)), None)


def program(invoice):
    script = os.path.abspath(os.path.join(UI, 'KositValidator.php'))
    env = {'PATH': os.environ.get('PATH', ''), 'GATEWAY_INTERFACE': 'CGI/1.1', 'REDIRECT_STATUS': '200',
           'SCRIPT_FILENAME': script, 'XMLFileName': invoice, 'Version': '1.21', 'BaseDirectory': ''}
    subprocess.run(['php-cgi', script], env=env, cwd=os.path.dirname(script), capture_output=True, check=True)


def kit(invoice):
    subprocess.run([KIT, invoice, '--xrechnung'], capture_output=True, check=False)


def median_seconds(run, invoice, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        run(invoice)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    if KIT is None:
        sys.exit('the e-invoice kit (../shared/einvoice/validate) is not there')
    invoice = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(os.path.dirname(KIT), 'samples', 'xr-valid-01.14a.xml'))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ours = median_seconds(program, invoice, runs)
    theirs = median_seconds(kit, invoice, runs)
    print('invoice: %s (%d bytes), median of %d runs' % (invoice, os.path.getsize(invoice), runs))
    print('program validator (php-cgi KositValidator.php): %8.3f s' % ours)
    print('official rule chain (validate --xrechnung):      %8.3f s' % theirs)
    print('ratio program/official: %.3f (target at most 0.1)' % (ours / theirs))


if __name__ == '__main__':
    main()
