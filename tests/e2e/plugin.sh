# The plug-in in a host of ours, signed in from the session the standalone run saved. Sourced by tests/e2e/run.
# The host (tests/e2e/PluginHostMain.cpp) runs the built VST3 bundle on the same JACK server, with the
# phrase client as its input, and takes its commands from a FIFO; its answers go to host.log, the
# plug-in's own output to host-errors.log.

host_program="$build/tests/teqo_e2e_host"
plugin_bundle="$build/TEQO_artefacts/Debug/VST3/TEQO.vst3"
[ -x "$host_program" ] || fail "$host_program is not built"
[ -d "$plugin_bundle" ] || fail "$plugin_bundle is not built"

host_folder="$out/host"
host_commands="$host_folder/commands"
host_log="$out/host.log"
mkdir -p "$host_folder"
mkfifo "$host_commands"
# The editor's native controls, in the editor's 975x825 window.
plugin_record_x=70 plugin_record_y=712
plugin_export_x=932 plugin_export_y=791
plugin_voice_x=61 plugin_process_x=175 plugin_page_buttons_y=107

# From here on the driver's clicks go to the host's editor window, and the page's states are
# those reported after the host started (the standalone runs reported theirs before).
window_id() { xdotool search --name '^TEQO host$' | head -1; }
states_from=$(( $(wc -l < "$log") + 1 ))
# page_reported TEXT...: one state holds every text.
page_reported() {
  tail -n "+$states_from" "$log" | awk -v texts="$(printf '%s\n' "$@")" '
    BEGIN { count = split(texts, wanted, "\n") }
    index($0, "\"kind\": \"state\"") { all = 1; for (i = 1; i <= count; i++) if (!index($0, wanted[i])) all = 0; if (all) found = 1 }
    END { exit !found }'
}
# The plug-in plays the clip back through the host, not on its own: its state shows a result as
# the clip's playback of it, at any blend.
plugin_has_result() { page_reported '"playback": "transformed"' "$@" || page_reported '"playback": "blended"' "$@"; }
logins_before=$(count_requests POST /login)
jobs_before=$(count_requests POST /v1/jobs)

# host_do COMMAND...: sends a command to the host and waits for its answer.
host_answers=0
host_do() {
  host_answers=$((host_answers + 1))
  echo "$*" > "$host_commands"
  local answered="[ \$(grep -c '^done \|^failed ' '$host_log') -ge $host_answers ]"
  # A command that takes long leaves the host's threads as they stood then, for the post-mortem.
  local slow=$(( $(date +%s) + 20 ))
  until bash -c "$answered" || [ "$(date +%s)" -ge "$slow" ]; do sleep 0.2; done
  if ! bash -c "$answered" && command -v gdb >/dev/null; then
    timeout 120 gdb -batch -p "$host_pid" -ex "thread apply all bt 30" > "$out/host-stacks-$host_answers.txt" 2>&1 || true
  fi
  wait_for "the host to answer \"$*\"" bash -c "$answered"
  grep '^done \|^failed ' "$host_log" | sed -n "${host_answers}p" | grep -q '^done ' \
    || fail "the host answered: $(grep '^done \|^failed ' "$host_log" | sed -n "${host_answers}p")"
}

say "the plug-in in a host"
unshare --mount --propagation private bash -c '
  mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && shift && exec "$@"' _ "$out/ca-bundle.pem" \
  env HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" \
      TEQO_API_URL="$api" TEQO_WEB_URL="$api" TEQO_CA_FILE="$service/ca.pem" \
      "$host_program" "$plugin_bundle" "$host_commands" > "$host_log" 2> "$out/host-errors.log" &
host_pid=$!
pids+=($host_pid)
wait_for "the host's editor window" window_id
wait_for "a state from the plug-in's page" page_reported '"signedIn": true'
say "the host's scheduling: $(realtime_threads "$host_pid")"
shot plugin-signed-in
[ "$(count_requests POST /login)" = "$logins_before" ] || fail "the plug-in signed in again instead of using the saved session"
! grep -q '^failed ' "$host_log" || fail "the host: $(grep '^failed ' "$host_log" | head -1)"

say "arm the plug-in's record button and play the host"
# The page asks for the clip view once the plug-in has presented it; one asked too early is dropped
# and asked again with the next state, which an idle plug-in may not send for half a minute. The
# host's transport, started and stopped, brings one.
deadline=$(( $(date +%s) + timeout_seconds ))
until page_reported '"view": "clip"'; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "timed out waiting for the plug-in's clip view"
  host_do play
  host_do stop
  sleep 1
done
click "$plugin_record_x" "$plugin_record_y"
wait_for "the record button to arm" page_reported '"armed": true'
shot plugin-armed
host_do rewind
dropped_before=$(dropped_so_far)
host_do play
wait_for "the take to start with the host's transport" page_reported '"recording": true'
shot plugin-recording
# A take of a little more than one phrase, as the standalone run records.
sleep 4
host_do stop
# The finished take is named for its recording; the running one is not.
wait_for "the plug-in's take" page_reported '"name": "Teqo_'
plugin_take_dropped=$(dropped_since "$dropped_before")
shot plugin-take-recorded
plugin_take=$(ls -t "$out/home/Documents/Teqo/User Recordings/"*.wav | head -1)
expect_correlation "the plug-in's take against the sung phrase" "$plugin_take" "$out/phrase.wav" 0.5 1 "$plugin_take_dropped"

say "choose the voice and process on the plug-in's page"
click_until "the plug-in's voice" "$plugin_voice_x" "$plugin_page_buttons_y" page_reported '"voice": "e2e-voice"'
click_until "the plug-in's job" "$plugin_process_x" "$plugin_page_buttons_y" requests_at_least POST /v1/jobs $((jobs_before + 1))
shot plugin-processing
wait_for "the plug-in's result" plugin_has_result
shot plugin-processed
[ "$(count_requests POST /v1/jobs)" = $((jobs_before + 1)) ] || fail "the plug-in created $(( $(count_requests POST /v1/jobs) - jobs_before )) jobs"
plugin_upload=$(sed -n 's/.*"method": "POST", "path": "\/v1\/jobs".*"upload": "\([^"]*\)".*/\1/p' "$log" | sed -n "$((jobs_before + 1))p")
plugin_result=$(ls -t "$service"/result-*.wav | head -1)
expect_correlation "the plug-in's upload against the sung phrase" "$plugin_upload" "$out/phrase.wav" 0.5 1 "$plugin_take_dropped"

say "play the host at full blend and record its output"
host_do blend 1
play_host() {
  local dropped_before
  host_do rewind
  dropped_before=$(dropped_so_far)
  host_do record-output "$host_folder/output-$1.wav"
  host_do play
  # Three seconds from the take's start: all of it within the take.
  sleep 3
  host_do stop
  host_do stop-output
  shot plugin-played
  expect_correlation "the host's output against the service's result" "$host_folder/output-$1.wav" "$plugin_result" 0.9 1 \
    "$(dropped_since "$dropped_before")"
}
redo_on_drops play_host

say "export the plug-in's clip from the strip's export button"
# The standalone run exported to the same default name: moved aside, the dialog asks no question.
plugin_exported="$out/home/Documents/e2e-voice result.wav"
[ ! -e "$plugin_exported" ] || mv "$plugin_exported" "$out/exports/standalone-export.wav"
deadline=$(( $(date +%s) + timeout_seconds ))
until xdotool search --name '^Export selected clip$' >/dev/null 2>&1; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "timed out waiting for the plug-in's save dialog"
  click "$plugin_export_x" "$plugin_export_y"
  sleep 1
done
shot plugin-export-dialog
save_in_dialog "Export selected clip"
wait_for "the plug-in's exported file" test -s "$plugin_exported"
shot plugin-exported
expect_correlation "the plug-in's exported clip against the service's result" "$plugin_exported" "$plugin_result" 0.99 1

say "save the project and load it into a fresh instance"
host_do save "$host_folder/project.state"
host_do load "$host_folder/project.state"
# The first instance and its page are gone once the host answers: what follows is the new one's.
states_from=$(( $(wc -l < "$log") + 1 ))
wait_for "the reloaded plug-in's take with its result" plugin_has_result "\"name\": \"$(basename "$plugin_take" .wav)\""
shot plugin-reloaded
[ "$(count_requests POST /login)" = "$logins_before" ] || fail "the reloaded plug-in signed in again"

say "end the host with SIGTERM"
host_web_processes=$(descendants "$host_pid")
[ -n "$host_web_processes" ] || fail "the host runs no web process"
kill -TERM "$host_pid"
expect_clean_end "$host_pid" "the host" "$host_web_processes"
say "the plug-in's run is through"
