#!/usr/bin/env bash
# Private test services: a D-Bus session bus with gnome-keyring unlocked, PulseAudio with a null sink
# as default sink, and Xvfb. Source this file, then call corvel_services_start; corvel_services_stop
# (also installed as an EXIT trap) stops exactly what was started, by pid.

corvel_services_start() {
  CORVEL_RT=$(mktemp -d /tmp/corvel-services.XXXXXX)
  chmod 700 "$CORVEL_RT"
  export CORVEL_RT
  export XDG_RUNTIME_DIR="$CORVEL_RT/run" XDG_DATA_HOME="$CORVEL_RT/data" \
         XDG_CONFIG_HOME="$CORVEL_RT/config" XDG_CACHE_HOME="$CORVEL_RT/cache" \
         XDG_STATE_HOME="$CORVEL_RT/state"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  trap corvel_services_stop EXIT

  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --nopidfile --print-pid=1 \
    > "$CORVEL_RT/dbus.pid"
  printf '%s' "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets > /dev/null

  pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false -n --disallow-exit \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=test_sink rate=48000 channels=2" --load=module-always-sink \
    --log-target=file:"$CORVEL_RT/pulse.log" 2>/dev/null || echo "services: pulseaudio did not start" >&2
  for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink test_sink 2>/dev/null || true

  # PipeWire with WirePlumber in a runtime folder of its own, with no pulse server there: the
  # fallback recorder's tests reach it through CORVEL_PIPEWIRE_RUNTIME_DIR. A null sink is its output.
  if command -v pipewire > /dev/null && command -v wireplumber > /dev/null; then
    export CORVEL_PIPEWIRE_RUNTIME_DIR="$CORVEL_RT/pipewire"
    mkdir -p -m 700 "$CORVEL_PIPEWIRE_RUNTIME_DIR"
    XDG_RUNTIME_DIR="$CORVEL_PIPEWIRE_RUNTIME_DIR" pipewire > "$CORVEL_RT/pipewire.log" 2>&1 &
    echo $! > "$CORVEL_RT/pipewire.pid"
    for _ in $(seq 50); do [ -S "$CORVEL_PIPEWIRE_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
    XDG_RUNTIME_DIR="$CORVEL_PIPEWIRE_RUNTIME_DIR" wireplumber > "$CORVEL_RT/wireplumber.log" 2>&1 &
    echo $! > "$CORVEL_RT/wireplumber.pid"
    PIPEWIRE_RUNTIME_DIR="$CORVEL_PIPEWIRE_RUNTIME_DIR" pw-cli create-node adapter \
      '{ factory.name=support.null-audio-sink node.name=pw_test_sink media.class=Audio/Sink object.linger=true audio.position=[FL FR] audio.rate=48000 }' \
      > /dev/null 2>&1 || echo "services: PipeWire null sink not created" >&2
  fi

  # Xvfb picks a free display itself, so several test runs on one machine never share a screen.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$CORVEL_RT/xvfb.display" \
    > "$CORVEL_RT/xvfb.log" 2>&1 &
  echo $! > "$CORVEL_RT/xvfb.pid"
  for _ in $(seq 100); do [ -s "$CORVEL_RT/xvfb.display" ] && break; sleep 0.05; done
  export CORVEL_TEST_DISPLAY=":$(head -n 1 "$CORVEL_RT/xvfb.display" 2>/dev/null)"
}

corvel_services_stop() {
  [ -n "${CORVEL_RT:-}" ] && [ -d "$CORVEL_RT" ] || return 0
  pulseaudio --kill 2>/dev/null || true
  for f in "$CORVEL_RT"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(head -n 1 "$f")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  # gnome-keyring-daemon exits with its bus; give both a moment before the folder goes.
  sleep 0.2
  rm -rf "$CORVEL_RT"
  unset CORVEL_RT
}
