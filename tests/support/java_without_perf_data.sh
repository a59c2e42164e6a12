#!/bin/sh
# Java for the e-invoice kit's checks in the tests: without the JVM's performance data, which it
# keeps in a fixed /tmp/hsperfdata_<user> folder that no TMPDIR moves and that outlives the run.
exec java -XX:-UsePerfData "$@"
