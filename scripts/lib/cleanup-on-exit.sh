# Sourced, never run, by the scripts after they define `cleanup`, which
# removes what the script made and must work however far the script got.
# It runs at every end: a normal one, a failure, and Ctrl-C, TERM or a
# hang-up, after which the script ends with the status a shell gives that
# signal.
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
