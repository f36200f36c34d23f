#!/bin/sh
# Install, run, remove and purge cycle of both Debian packages, as root:
#   packaging/cycle-test.sh rivodiva_<v>_<arch>.deb rivodiva-toolkit_<v>_<arch>.deb
#
# Where systemd runs, the instance is started and stopped by systemctl and
# read back from the journal. Where it does not (a container), the unit's
# command is run as the unit runs it: as the user rivodiva, in the work
# folder, with the unit's environment and the service manager's
# INVOCATION_ID, CAP_LEASE as ambient and only capability, no new
# privileges (setpriv); its standard error stands in for the journal.
#
# The job goes to the built-in printer KWPRINT-FILE (a file in the work
# folder), so no spooler queue is needed. The machine must not have the
# packages installed.
set -eu

server_deb=${1:?usage: $0 rivodiva.deb rivodiva-toolkit.deb}
toolkit_deb=${2:?usage: $0 rivodiva.deb rivodiva-toolkit.deb}
[ "$(id -u)" = 0 ] || { echo "cycle: run as root" >&2; exit 2; }
for p in rivodiva rivodiva-toolkit; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "cycle: $p is installed already; not touching it" >&2
    exit 2
  fi
done

step() { echo "== $*"; }
fail() { echo "cycle: FAILED: $*" >&2; exit 1; }
systemd_runs() { [ -d /run/systemd/system ]; }

work=$(mktemp -d /var/tmp/rivodiva-cycle.XXXXXX)
chmod 0755 "$work"
journal="$work.journal"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  dpkg --purge rivodiva rivodiva-toolkit >/dev/null 2>&1 || true
  rm -rf "$work" "$journal"
}
trap cleanup EXIT

step "install"
dpkg -i "$server_deb" "$toolkit_deb"
getent passwd rivodiva >/dev/null || fail "no user rivodiva"
getcap /usr/bin/rivodiva | grep -q cap_lease || fail "no CAP_LEASE on /usr/bin/rivodiva"
rivodiva --version
rivodiva-toolkit --version
man -w rivodiva rivodiva-toolkit

# The work folder belongs to the service user; the job folder is inside it.
mkdir "$work/jobs"
chown rivodiva:rivodiva "$work" "$work/jobs"
instance=$(systemd-escape --path "$work")
unit="rivodiva@$instance.service"

# Starts the instance (in the background).
start_service() {
  : >"$journal"
  if systemd_runs; then
    systemctl start "$unit" || true
  else
    runtime="$work.run"
    mkdir -p -m 0700 "$runtime" && chown rivodiva:rivodiva "$runtime"
    (cd "$work" && exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 INVOCATION_ID=cycle \
        QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
        setpriv --reuid=rivodiva --regid=rivodiva --init-groups --inh-caps=-all,+lease --ambient-caps=-all,+lease \
        --bounding-set=-all,+lease --no-new-privs /usr/bin/rivodiva) >>"$journal" 2>&1 &
    server_pid=$!
  fi
}
# Waits up to 20 s for the service to end; its exit code goes to $code (not
# a command substitution: a subshell cannot wait for the server).
wait_for_end() {
  if systemd_runs; then
    for _ in $(seq 100); do systemctl is-active --quiet "$unit" || break; sleep 0.2; done
    journalctl -u "$unit" --no-pager -o cat >"$journal" || true
    code=$(systemctl show -p ExecMainStatus --value "$unit")
  else
    code=0
    wait "$server_pid" || code=$?
    server_pid=
  fi
}
stop_service() {
  if systemd_runs; then systemctl stop "$unit"; else kill -TERM "$server_pid"; fi
  wait_for_end
}

step "run without settings: one journal line, exit code 78"
start_service
wait_for_end
cat "$journal"
[ "$code" = 78 ] || fail "exit code $code instead of 78"
grep -q "Configuration error: no settings file $work/KWVAROZE.CFG" "$journal" || fail "no configuration line"

step "settings written by the toolkit as the service user"
(cd "$work" && runuser -u rivodiva -- rivodiva-toolkit settings --folder "$work/jobs/" --printer KWPRINT-FILE --type 2)

step "run: one raw job printed to the built-in printer"
start_service
head -c 3000 /dev/urandom >"$work/job.bytes"
cp "$work/job.bytes" "$work/jobs/U0001.PRN.part" && mv "$work/jobs/U0001.PRN.part" "$work/jobs/U0001.PRN"
printed=
for _ in $(seq 100); do
  for f in "$work"/KWPRINT-OUT/*; do
    [ -f "$f" ] && cmp -s "$f" "$work/job.bytes" && printed=$f
  done
  [ -n "$printed" ] && grep -q "printed" "$work/JOBS.LOG" 2>/dev/null && break
  sleep 0.2
done
[ -n "$printed" ] || { cat "$journal"; fail "the job did not arrive"; }
echo "printed: $printed"
cat "$work/JOBS.LOG"
[ ! -e "$work/jobs/U0001.PRN" ] || fail "the job is still in the job folder"
stop_service
cat "$journal"
[ "$code" = 0 ] || fail "stopped with exit code $code"

step "enable the instance, then remove and purge"
if systemd_runs; then
  systemctl enable "$unit"
else
  # What "systemctl enable" makes.
  mkdir -p /etc/systemd/system/multi-user.target.wants
  ln -s /lib/systemd/system/rivodiva@.service "/etc/systemd/system/multi-user.target.wants/$unit"
fi
dpkg -r rivodiva rivodiva-toolkit
[ ! -e /usr/bin/rivodiva ] && [ ! -e /usr/bin/rivodiva-toolkit ] || fail "programs left after remove"
dpkg --purge rivodiva rivodiva-toolkit
left=
for f in /usr/bin/rivodiva /usr/bin/rivodiva-toolkit /lib/systemd/system/rivodiva@.service \
    /usr/share/doc/rivodiva /usr/share/doc/rivodiva-toolkit /usr/share/man/man1/rivodiva.1.gz \
    /usr/share/man/man1/rivodiva-toolkit.1.gz /usr/share/applications/rivodiva.desktop \
    "/etc/systemd/system/multi-user.target.wants/$unit"; do
  if [ -e "$f" ] || [ -L "$f" ]; then left="$left $f"; fi
done
[ -z "$left" ] || fail "left after purge:$left"
if dpkg-query -W rivodiva rivodiva-toolkit >/dev/null 2>&1; then fail "dpkg still lists the packages"; fi
if getent passwd rivodiva >/dev/null; then fail "the user rivodiva is left after purge"; fi
[ -d "$work" ] || fail "the work folder went with the package"
echo "cycle: OK (work folder and its files kept until this script ends)"
