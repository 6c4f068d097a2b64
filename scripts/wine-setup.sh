# Wine for the Windows tests; sourced by scripts/test-windows.sh (bash).
#
#   wine_start <folder>          a prefix in <folder>/prefix, one long-lived wineserver
#   wine_map_com <n> <device>    \\.\COM<n> is <device> (a pseudo-terminal, for example)
#   wine_russian <command...>    runs the command as on a Russian Windows: ANSI code page 1251,
#                                OEM code page 866, messages in Russian where Wine has them
#   wine_stop                    ends the wineserver of this prefix
#
# Wine turns Windows file names into Linux ones in the character set of the Linux locale, so
# every Wine command runs in a UTF-8 locale: C.UTF-8, or for wine_russian ru_RU.UTF-8, which is
# compiled into the folder once (no system-wide locale set-up needed).
#
# Why it is done this way: Wine's helper processes inherit the descriptors of the first Wine
# command and keep them open; when that command is a test under ctest, they hold ctest's output
# pipe and test discovery hangs until its time-out. So one wineserver is started on its own,
# with its error output in a file (it may take a terminal of the tests as its controlling
# terminal and write a flood of lines when that hangs up), and one harmless command with null
# descriptors brings up the rest before any test runs.

wine_start() {
  local folder=$1
  mkdir -p "$folder"
  export WINEPREFIX=$folder/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  export LC_ALL=C.UTF-8
  VELMO_WINESERVER_LOG=$folder/wineserver.log
  VELMO_WINE_LOCALES=$folder/locale
  if [ ! -d "$VELMO_WINE_LOCALES/ru_RU.UTF-8" ]; then
    mkdir -p "$VELMO_WINE_LOCALES"
    localedef -i ru_RU -f UTF-8 "$VELMO_WINE_LOCALES/ru_RU.UTF-8"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 120 wineboot -i </dev/null >"$folder/wineboot.log" 2>&1
  fi
  wine_server_up
  timeout 60 wine cmd /c rem </dev/null >/dev/null 2>&1
}

# A wineserver that stays for the whole stage. A server left by wineboot (or by an earlier
# command) lingers a few seconds and then ends; a persistent one started beside it gives way to
# it at once, and the tests would then meet a server that ends under them ("wine client error:
# recvmsg") and start new ones holding ctest's pipes. So any such server is waited out first,
# and the persistent one, kept in the foreground of its own session, must be the one whose
# socket appears.
wine_server_up() {
  local pid
  for _ in 1 2 3; do
    timeout 60 wineserver -w 2>/dev/null || true
    setsid wineserver -f -p </dev/null >/dev/null 2>>"$VELMO_WINESERVER_LOG" &
    pid=$!
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      # the server works in its own folder, where it makes its socket
      [ -S "/proc/$pid/cwd/socket" ] && return 0
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "no lasting wineserver for $WINEPREFIX (see $VELMO_WINESERVER_LOG)" >&2
  return 1
}

wine_map_com() {
  ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

wine_russian() {
  LOCPATH=$VELMO_WINE_LOCALES LC_ALL=ru_RU.UTF-8 "$@"
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  timeout 30 wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
}
