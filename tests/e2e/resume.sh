# The second run of getTEQO: a job that outlives the program it was started in. Sourced by tests/e2e/run.
# getTEQO starts again signed in from its saved state, records and sends a take, and is quit
# while the service holds the job running; the session is saved with the job in it. Started
# once more, it must find that job again by itself, without a second creation, and place the
# job's result once the service lets it finish.

jobs_log="$service/jobs.log"
hold="$service/hold"

# log_lines: how many lines the service's request log has now, a mark for the *_since checks.
log_lines() { wc -l < "$log" 2>/dev/null || echo 0; }

# state_since MARK TEXT: a state that the page logged after the mark contains the text.
state_since() {
  awk -v mark="$1" -v text="$2" 'NR > mark && index($0, "\"kind\": \"state\"") && index($0, text) { found = 1 } END { exit !found }' "$log"
}

# requests_since MARK METHOD PATH: how many such requests the service logged after the mark.
requests_since() {
  awk -v mark="$1" -v request="\"method\": \"$2\", \"path\": \"$3\"" \
    'NR > mark && index($0, request) { n++ } END { print n + 0 }' "$log"
}

requests_since_at_least() { [ "$(requests_since "$1" "$2" "$3")" -ge "$4" ]; }

# asked_about_job_since MARK ID: a request about that job (its state, long poll or result) came after the mark.
asked_about_job_since() {
  awk -v mark="$1" -v path="\"path\": \"/v1/jobs/$2" 'NR > mark && index($0, path) { found = 1 } END { exit !found }' "$log"
}

# job_in_state ID STATE: the service has moved that job to that state.
job_in_state() { grep -q "^job $1 state $2 " "$jobs_log" 2>/dev/null; }

# quit_program_saving: SIGTERM, then the session's changes saved wherever the program asks for
# it (its save prompt, then its save dialog when the session has no file yet); checked as the
# first run's quit: status 0 and no web process left behind.
quit_program_saving() {
  local web_processes deadline status=0 dialog prompted=0 dialogued=0
  web_processes=$(descendants "$program_pid")
  [ -n "$web_processes" ] || fail "the program runs no web process"
  kill -TERM "$program_pid"
  deadline=$(( $(date +%s) + timeout_seconds ))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "getTEQO did not end within ${timeout_seconds}s of SIGTERM"
    dialog=$(xdotool search --name '^Save TEQO session$' 2>/dev/null | head -1 || true)
    if [ -n "$dialog" ]; then
      [ "$dialogued" = 1 ] || shot "$1-save-dialog"
      dialogued=1
      xdotool mousemove --window "$dialog" 545 475 click 1 || true
      sleep 0.5
    elif [ -n "$(window_id)" ] && region_is_dark 329 470; then
      [ "$prompted" = 1 ] || shot "$1-prompt"
      prompted=1
      # Save, the prompt's right-hand button. The window may go as it is clicked.
      click 652 514 || true
      sleep 0.5
    else
      sleep 0.2
    fi
  done
  wait "$program_pid" || status=$?
  [ "$status" = 0 ] || fail "getTEQO ended with status $status after SIGTERM"
  for pid in $web_processes; do
    wait_for "web process $pid to end" bash -c "! kill -0 $pid"
  done
}

#==============================================================================
say "second run: getTEQO again, signed in from its saved state"
# The service keeps every running job running until the hold goes.
touch "$hold"
second_run=$(log_lines)
start_program
wait_for "the program's window" window_id
wait_for "a signed-in state" state_since "$second_run" '"signedIn": true'
[ "$(requests_since "$second_run" POST /login)" = 0 ] || fail "the second start signed in again instead of using its saved session"
wait_for "the native strip" state_since "$second_run" '"view": "clip"'
shot second-start

say "record a take and send it"
mark=$(log_lines)
dropped_before=$(dropped_so_far)
click 69 774
wait_for "the recording to start" state_since "$mark" '"recording": true'
sleep 4
mark=$(log_lines)
click 69 774
wait_for "the take" state_since "$mark" '"sourcePlayable": true'
second_take_dropped=$(dropped_since "$dropped_before")
click_until "the voice" 61 131 state_since "$second_run" '"voice": "e2e-voice"'
jobs_mark=$(wc -l < "$jobs_log")
click_until "the job's creation" 175 131 requests_since_at_least "$second_run" POST /v1/jobs 1
wait_for "the service's job" bash -c "tail -n +$((jobs_mark + 1)) '$jobs_log' | grep -q '^job '"
job=$(tail -n +"$((jobs_mark + 1))" "$jobs_log" | awk '$1 == "job" { print $2; exit }')
wait_for "job $job to run" job_in_state "$job" running
wait_for "the program to follow the running job" state_since "$(log_lines)" '"processing": true'
shot job-running

say "quit while the service holds job $job running"
quit_program_saving quit-while-running
job_in_state "$job" succeeded && fail "job $job finished while the service held it"

say "getTEQO once more: it takes the job up again"
restart=$(log_lines)
start_program
wait_for "the program's window" window_id
wait_for "a signed-in state" state_since "$restart" '"signedIn": true'
wait_for "the program to ask the service for job $job" asked_about_job_since "$restart" "$job"
wait_for "the resumed job's processing state" state_since "$restart" '"processing": true'
shot job-resumed

say "the service lets job $job finish"
rm -f "$hold"
wait_for "job $job to finish" job_in_state "$job" succeeded
wait_for "the result's download" requests_since_at_least "$restart" GET "/v1/jobs/$job/result" 1
downloaded=$(awk -v path="\"path\": \"/v1/jobs/$job/result\"" 'index($0, path) { line = NR } END { print line }' "$log")
wait_for "the processed result" state_since "$downloaded" '"resultPlayable": true'
wait_for "the job's end" state_since "$downloaded" '"processing": false'
shot job-result

creations=$(requests_since "$second_run" POST /v1/jobs)
[ "$creations" = 1 ] || fail "the second run created $creations jobs instead of one"
[ "$(requests_since "$second_run" POST "/v1/jobs/$job/cancel")" = 0 ] || fail "job $job was cancelled on the service"
grep -q "^job $job state succeeded creations 1 " "$jobs_log" || fail "job $job was asked for more than once: $(grep "^job $job " "$jobs_log" | tail -1)"
! grep -q '^violation ' "$jobs_log" || fail "the job interface's rules were broken: $(grep '^violation ' "$jobs_log")"

say "the resumed job's result on disk"
second_upload=$(awk -v mark="$second_run" 'NR > mark && index($0, "\"method\": \"POST\", \"path\": \"/v1/jobs\"")' "$log" \
                | sed -n 's/.*"upload": "\([^"]*\)".*/\1/p' | head -1)
resumed_result=$(ls -t "$out/home/Documents/Teqo/Processed/"*.wav | head -1)
expect_correlation "the resumed result on disk against the service's" "$resumed_result" "$service/result-$job.wav" 0.99 1
expect_correlation "the resumed result against its upload" "$resumed_result" "$second_upload" -1 -0.99
expect_correlation "the second upload against the sung phrase" "$second_upload" "$out/phrase.wav" 0.5 1 "$second_take_dropped"

say "quit with SIGTERM"
quit_program_saving last-quit
