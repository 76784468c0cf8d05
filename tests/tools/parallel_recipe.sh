#!/usr/bin/env bash
# Runs the README's recipe for many machines, as it stands there, on a few files: with this
# machine as `:`, and through an sshd of the test's own on a spare local port, logged in with a
# key made for the test, so that the files really travel (skipped with a message when no sshd can
# run here). Each output must be the file wpgconv writes here, and nothing may stay behind.
#
#   tests/tools/parallel_recipe.sh WPGCONV SOURCE_DIR
set -euo pipefail

wpgconv="$1"
source_dir="$2"
if ! command -v parallel >/dev/null; then
  echo "GNU parallel is not installed: the recipe cannot run"
  exit 77
fi

work="$(mktemp -d)"
sshd_pid=""
cleanup() {
  [ -n "${PARALLEL_SSH:-}" ] && $PARALLEL_SSH -O exit "$login" >/dev/null 2>&1 || true
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# parallel keeps what it learns of the machines under $HOME.
export HOME="$work/home"
mkdir -p "$HOME" "$work/pictures" "$work/expected"

# The recipe: from "parallel " to the end of its command, continuation lines joined.
recipe="$(awk '/^### Many machines/ {on = 1} on && /^    parallel / {take = 1}
  take {sub(/^ +/, ""); line = line $0; if ($0 !~ /\\$/) {print line; exit} sub(/\\$/, "", line)}' \
  "$source_dir/README.md")"
case "$recipe" in
  "parallel --sshlogin "*" -f png {} ::: *.wpg") ;;
  *) echo "the README's recipe is not where it was looked for: '$recipe'" >&2; exit 1 ;;
esac

# A few inputs, bitmaps and a drawing, and what wpgconv makes of each alone: the recipe's
# batches must write the same bytes.
for name in shapes palette mono; do
  for copy in 1 2 3; do
    cp "$source_dir/examples/$name.wpg" "$work/pictures/$name-$copy.wpg"
    "$wpgconv" -q -f png -o "$work/expected/$name-$copy.png" "$work/pictures/$name-$copy.wpg"
  done
done

# run_recipe LOGINS [OPTION...]: the recipe with these machines, and the options of parallel's
# given after them.
run_recipe() {
  local command="$recipe"
  command="${command/--sshlogin 2\/alpha,2\/beta,2\/:/--sshlogin $*}"
  command="${command/ wpgconv / $wpgconv }"
  rm -f "$work"/pictures/*.png
  (cd "$work/pictures" && eval "$command")
  local input name
  for input in "$work"/pictures/*.wpg; do
    name="$(basename "$input" .wpg)"
    if ! cmp -s "$work/pictures/$name.png" "$work/expected/$name.png"; then
      echo "through $*: $name.png is not what wpgconv writes for it alone" >&2
      exit 1
    fi
  done
}

run_recipe 2/:
echo "the recipe ran on this machine"

if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/sshd ] || ! command -v rsync >/dev/null || ! command -v ssh >/dev/null; then
  echo "skipped the run over ssh: it needs root, sshd, ssh and rsync here"
  exit 0
fi
# A privilege separation folder is what sshd needs of the system; its package makes it at start.
mkdir -p /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
started=0
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
EOF
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    grep -q "Server listening" "$work/sshd.log" && { started=1; break; }
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$started" -eq 1 ] && break
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=""
done
if [ "$started" -ne 1 ]; then
  echo "skipped the run over ssh: sshd would not start:"
  cat "$work/sshd.log"
  exit 0
fi
login="$(id -un)@127.0.0.1"
# One shared connection, as the README advises.
export PARALLEL_SSH="ssh -p $port -i $work/user_key -o BatchMode=yes -o StrictHostKeyChecking=no \
-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o ControlMaster=auto -o ControlPath=$work/cm-%C \
-o ControlPersist=60"
if ! $PARALLEL_SSH "$login" true; then
  echo "skipped the run over ssh: no login to the local sshd"
  exit 0
fi
# The remote files go to a folder of the test's, not to the login's home.
run_recipe "2/$login" --workdir "$work/remote"
# --cleanup took the files off the machine again.
if [ -n "$(find "$work/remote" -type f 2>/dev/null)" ]; then
  echo "files are left in the remote folder:" >&2
  find "$work/remote" -type f >&2
  exit 1
fi
echo "the recipe ran over ssh"
