#!/usr/bin/env bash
# Runs COMMAND where /sys and /dev show an emulated machine beside everything of the real ones: /sys holds
# the tree that emulated_machine.py wrote in FOLDER/sys, /dev an i2c-dev node for each line "NAME MAJOR
# MINOR" of FOLDER/dev-nodes (as udev would make them). sysfs takes neither new folders nor overlays, so
# each is a tmpfs holding the emulated entries and binds of the real ones. Run as root in a private mount
# namespace, as emulated_machine.py does:
#   unshare --mount --propagation private bash enter_emulated_machine.sh FOLDER COMMAND [ARGS...]
set -euo pipefail
shopt -s nullglob dotglob
[ $# -ge 2 ] || { echo "usage: enter_emulated_machine.sh FOLDER COMMAND [ARGS...]" >&2; exit 2; }
folder=$1
shift

# Shows in the folder $2 each entry of the real folder $1 that $2 lacks. A folder both have is merged the
# same way, unless the emulated one is a device of its own (it has a uevent): that one replaces the real.
# Device nodes and folders of links alone (as /sys/class holds) are copied, which is quicker than a mount
# and the same to whoever opens or follows them; other folders and files are bound.
show_real() {
  local real=$1 shown=$2 entry name copies=() folders=() files=()
  for entry in "$real"/*; do
    name=${entry##*/}
    if [ -e "$shown/$name" ] || [ -L "$shown/$name" ]; then
      if [ -d "$shown/$name" ] && [ ! -L "$shown/$name" ] && [ ! -e "$shown/$name/uevent" ] &&
        [ -d "$entry" ] && [ ! -L "$entry" ]; then
        show_real "$entry" "$shown/$name"
      fi
    elif [ -L "$entry" ] || [ -c "$entry" ] || [ -b "$entry" ] || { [ -d "$entry" ] && only_links "$entry"; }; then
      copies+=("$entry")
    elif [ -d "$entry" ]; then
      folders+=("$name")
    else
      files+=("$name")
    fi
  done
  [ ${#copies[@]} -eq 0 ] || cp -a "${copies[@]}" "$shown/"
  # One mkdir and one touch for all the mount points: each command started costs more than its work.
  [ ${#folders[@]} -eq 0 ] || (cd "$shown" && mkdir -- "${folders[@]}")
  [ ${#files[@]} -eq 0 ] || (cd "$shown" && touch -- "${files[@]}")
  for name in "${folders[@]}"; do
    # Recursive, so that mounts below (the cgroup tree, a bound cpu/online) stay where they are.
    mount --rbind "$real/$name" "$shown/$name"
  done
  for name in "${files[@]}"; do
    mount --bind "$real/$name" "$shown/$name"
  done
}

# A folder holding nothing but links, or nothing at all; a mount point (/dev/shm) never is one.
only_links() {
  local entry
  [ -z "${mounted[${1#"$folder/real"}]:-}" ] || return 1
  for entry in "$1"/*; do
    [ -L "$entry" ] || return 1
  done
}

emulated_sys() { cp -a "$folder/sys/." /sys/; }

emulated_dev() {
  local name major minor
  while read -r name major minor; do
    mknod -m 0660 "/dev/$name" c "$major" "$minor"
  done <"$folder/dev-nodes"
}

# Covers the real folder $1 with a tmpfs that $2 fills with the emulated entries, then adds the real ones.
cover() {
  local place=$1 fill=$2 keep=$folder/real$1
  mkdir -p "$keep"
  mount --rbind "$place" "$keep"
  mount -t tmpfs -o mode=0755 "emulated-${place#/}" "$place"
  "$fill"
  show_real "$keep" "$place"
}

# The mount points as they are before anything is covered.
declare -A mounted
while read -r _ _ _ _ point _; do
  mounted[$point]=1
done </proc/self/mountinfo

cover /sys emulated_sys
cover /dev emulated_dev
exec "$@"
