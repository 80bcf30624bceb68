# The strip's clip timeline, worked with the mouse and the keyboard. Sourced by tests/e2e/run
# after the first take and the imported WAV: a second take is recorded (and seen drawing live),
# then the three clips are selected, a take is dragged and the drag undone, a take is removed
# through the page and the removal undone, and a backing track is placed on its lane.
# The page's state names the selected clip but not where clips lie: places are read off the
# screen, where the timeline draws them.

# timeline_area: the timeline's place in the window, from the window's size and the strip's
# layout: the clip view starts 136 px from the left and 220 px above the bottom, and the
# timeline fills it but for an 8 px margin and the 34 px of the bar below it. Its ruler is 18 px
# high; the clips' lane starts 3 px below it.
timeline_area() {
  eval "$(xdotool getwindowgeometry --shell "$(window_id)" | sed 's/^/window_/')"
  timeline_left=144
  timeline_right=$((window_WIDTH - 28))
  timeline_top=$((window_HEIGHT - 212))
  timeline_bottom=$((window_HEIGHT - 54))
  lane_top=$((timeline_top + 21))
}

# row_pixels Y: "x r g b" for every pixel of the timeline's row Y (window coordinates).
row_pixels() {
  timeline_area
  import -display "$DISPLAY" -window root \
      -crop "$((timeline_right - timeline_left))x1+$((window_X + timeline_left))+$((window_Y + $1))" +repage png:- \
    | convert png:- -depth 8 txt:- \
    | sed -n "s/^\([0-9]*\),0: *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3 \4/p" \
    | awk -v left="$timeline_left" '{ printf "%d %d %d %d\n", $1 + left, $2, $3, $4 }'
}

# clip_runs: "left right" (window x) of every clip the timeline draws, left to right: the runs of
# at least 8 pixels of its clips' row that are neither the timeline's surface nor its grid. A clip
# follows another without a gap where its body's colour changes: a take without a result, one
# with a result (more tinted) and the running take (red) each have their own.
clip_runs() {
  timeline_area
  row_pixels $((lane_top + 5)) | awk '
    function near(r, g, b, R, G, B) { return (r - R) ^ 2 <= 4 && (g - G) ^ 2 <= 4 && (b - B) ^ 2 <= 4 }
    function end_run(from) { if (start != "" && from - start >= 8) print start, from - 1; start = "" }
    {
      if (near($2, $3, $4, 35, 35, 45) || near($2, $3, $4, 56, 58, 65)) body = "none"
      else if (near($2, $3, $4, 31, 30, 40)) body = "take"
      else if (near($2, $3, $4, 48, 45, 62)) body = "processed"
      else if (near($2, $3, $4, 73, 38, 51)) body = "live"
      else body = "other"
      # A gap is three pixels of surface or grid at least: a lone pixel at the soft edge of a
      # caption or a waveform can take the colour of the grid.
      if (body == "none") { if (++gap == 3) end_run($1 - 2) }
      else {
        gap = 0
        if (body != "other" && shown != "" && body != shown) end_run($1)
        if (start == "") { start = $1; shown = "" }
        if (body != "other") shown = body
      }
      last = $1
    }
    END { end_run(last + 1 - (gap < 3 ? gap : 0)) }'
}

# clip_count_is N: the timeline draws N clips; the runs last seen stay in the output for the post-mortem.
clip_count_is() {
  clip_runs > "$out/clip-runs.txt"
  [ "$(wc -l < "$out/clip-runs.txt")" = "$1" ]
}

# run_of N: the Nth clip's "left right" (from 1).
run_of() { clip_runs | sed -n "${1}p"; }

# selected_run: the number of the clip outlined as selected (accent or recording red along its
# top edge), or nothing.
selected_run() {
  local runs
  runs=$(clip_runs)
  row_pixels "$lane_top" | awk -v runs="$runs" '
    BEGIN { n = split(runs, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], r, " "); lo[i] = r[1]; hi[i] = r[2] } }
    function near(r, g, b, R, G, B) { return (r - R) ^ 2 <= 400 && (g - G) ^ 2 <= 400 && (b - B) ^ 2 <= 400 }
    near($2, $3, $4, 192, 163, 241) || near($2, $3, $4, 189, 48, 69) {
      for (i = 1; i <= n; i++) if ($1 >= lo[i] && $1 <= hi[i]) count[i]++
    }
    END { for (i = 1; i <= n; i++) if (count[i] > (hi[i] - lo[i]) / 2) { print i; exit } }'
}

selected_run_is() { [ "$(selected_run)" = "$1" ]; }

# live_take_drawn MIN_WIDTH: a clip tinted as recording, at least that wide, with its waveform
# drawn in recording red.
live_take_drawn() {
  timeline_area
  # The middle of the clip's waveform, below its caption.
  local middle=$((timeline_top + 95))
  row_pixels $((lane_top + 5)) | awk -v min="$1" '
    function near(r, g, b, R, G, B) { return (r - R) ^ 2 <= 16 && (g - G) ^ 2 <= 16 && (b - B) ^ 2 <= 16 }
    near($2, $3, $4, 73, 38, 51) { tinted++ }
    END { exit !(tinted >= min) }' || return 1
  row_pixels "$middle" | awk '
    function near(r, g, b, R, G, B) { return (r - R) ^ 2 <= 400 && (g - G) ^ 2 <= 400 && (b - B) ^ 2 <= 400 }
    near($2, $3, $4, 189, 48, 69) { red++ }
    END { exit !(red >= 20) }'
}

# play_head_after_last_clip: the play head's light line crosses the clips' row after the last
# clip's right edge by a quarter of the time the clips take at least, both as drawn now. The
# timeline's span follows the takes, and a loaded machine stops a take late: the gap before a take
# started there must stay wide enough to drag into however long the take runs. After the first
# take and the imported WAV (7.75 s at least) and a take of the 90 s the program records at most,
# such a gap is still drawn 13 px wide. A seek near the timeline's end widens the span it shows,
# which draws the play head left of where it was clicked; a seek there again moves it on, and the
# clips closer together.
play_head_after_last_clip() {
  local right
  right=$(clip_runs | tail -1 | cut -d' ' -f2)
  [ -n "$right" ] || return 1
  timeline_area
  row_pixels $((lane_top + 5)) | awk -v x="$right" -v gap="$(( (right - timeline_left) / 4 ))" '
    $1 >= x + gap && $2 + $3 + $4 > 300 { found = 1 } END { exit !found }'
}

# state_clip_since MARK: the clip the last state after the mark names.
state_clip_since() { awk -v mark="$1" 'NR > mark && index($0, "\"kind\": \"state\"")' "$log" | sed -n 's/.*"clip": {"id": "\([^"]*\)".*/\1/p' | tail -1; }
state_names_clip_since() { [ "$(state_clip_since "$1")" = "$2" ]; }
state_clip_other_than_since() { local named; named=$(state_clip_since "$1"); [ -n "$named" ] && [ "$named" != "$2" ]; }

# undo_revision: the undo history's revision in the last state.
undo_revision() { grep '"kind": "state"' "$log" | tail -1 | sed -n 's/.*"undoRevision": \([0-9]*\).*/\1/p'; }
undo_revision_past() { [ "$(undo_revision)" -gt "$1" ]; }

# run_left_near N X: the Nth clip's left edge lies within 3 px of X.
run_left_near() { local left; left=$(run_of "$1" | cut -d' ' -f1); [ -n "$left" ] && [ $((left - $2)) -le 3 ] && [ $(($2 - left)) -le 3 ]; }

# click_clip N: a click in the middle of the Nth clip.
click_clip() {
  local run
  run=$(run_of "$1")
  timeline_area
  click $(( ($(echo "$run" | cut -d' ' -f1) + $(echo "$run" | cut -d' ' -f2)) / 2 )) $(( (lane_top + timeline_bottom - 3) / 2 ))
}

# press_and_drag N DIRECTION DISTANCE: presses the middle of the Nth clip and drags it DISTANCE px
# to the right (1) or to the left (-1), in steps of 3 px, holding the button.
press_and_drag() {
  local run from y window step
  run=$(run_of "$1")
  timeline_area
  from=$(( (${run% *} + ${run#* }) / 2 ))
  y=$(( (lane_top + timeline_bottom - 3) / 2 ))
  window=$(window_id)
  xdotool mousemove --window "$window" "$from" "$y"
  xdotool mousedown 1
  for step in $(seq 3 3 "$3") "$3"; do
    xdotool mousemove --window "$window" $((from + $2 * step)) "$y"
  done
}

#==============================================================================
say "the timeline shows the take and the imported WAV"
wait_for "two clips on the timeline" clip_count_is 2
imported_clip=$(clip_of_state)
shot timeline-two-clips

say "record a second take after the last clip"
# A click on the empty timeline after the last clip, near the timeline's end, moves the play head
# there: the take starts there.
timeline_area
click_until "the play head after the last clip" $((timeline_right - 10)) $(( (lane_top + timeline_bottom - 3) / 2 )) play_head_after_last_clip
mark=$(log_mark)
click 69 774
wait_for "the second take's recording" page_reported_since "$mark" '"recording": true'
# The take draws itself as it is recorded: a recording clip that grows, with its waveform.
wait_for "the running take on the timeline" live_take_drawn 30
shot timeline-live-take
wait_for "the running take to grow" live_take_drawn 90
mark=$(log_mark)
click 69 774
wait_for "the second take" page_reported_since "$mark" '"recording": false' '"sourcePlayable": true'
second_take=$(clip_of_state)
say "the second take holds $(clip_seconds | awk '{ printf "%.1f", $1 }') s"
[ "$second_take" != "$imported_clip" ] && [ "$second_take" != "$first_clip" ] || fail "the second take did not make a new clip: the clip is $second_take"
wait_for "three clips on the timeline" clip_count_is 3
shot timeline-three-clips

say "select each clip with a click"
declare -A clip_at=()
selected=$(selected_run)
[ -n "$selected" ] || fail "no clip on the timeline is marked selected"
clip_at[$selected]=$(clip_of_state)
for n in 1 2 3; do
  [ "$n" != "$selected" ] || continue
  mark=$(log_mark)
  before=$(clip_of_state)
  click_clip "$n"
  wait_for "clip $n's selection on the page" state_clip_other_than_since "$mark" "$before"
  wait_for "clip $n's selection on the timeline" selected_run_is "$n"
  clip_at[$n]=$(state_clip_since "$mark")
  shot "timeline-selected-$n"
done
for id in "$first_clip" "$imported_clip" "$second_take"; do
  grep -qxF "$id" <<< "$(printf '%s\n' "${clip_at[@]}")" || fail "no clip on the timeline selects $id (they select: ${clip_at[*]})"
done

# The takes in timeline order.
take_runs=()
for n in 1 2 3; do
  [ "${clip_at[$n]}" = "$imported_clip" ] || take_runs+=("$n")
done

say "drag the first take over the imported WAV: refused"
# The take follows the pointer while dragged and goes back when let go: a take never lies over
# another.
first_take=${take_runs[0]}
read -r refused_left refused_right <<< "$(run_of "$first_take")"
press_and_drag "$first_take" 1 12
wait_for "the dragged take under the pointer" run_left_near "$first_take" $((refused_left + 12))
shot timeline-move-over-clip
xdotool mouseup 1
same_run() { [ "$(run_of "$1")" = "$2" ]; }
wait_for "the refused take back in its place" same_run "$first_take" "$refused_left $refused_right"
shot timeline-move-refused

say "drag the second take, then undo the drag"
# The second take, the last clip, is dragged back into the gap before it: a take is never moved
# over another, and a clip moved on past the end can make the timeline change its scale.
# Half the gap, so that a clear gap stays between the two clips.
take=${take_runs[1]}
read -r take_left _ <<< "$(run_of "$take")"
read -r _ before_right <<< "$(run_of $((take - 1)))"
distance=$(( (take_left - before_right) / 2 ))
[ "$distance" -ge 4 ] || fail "the gap before the second take is $((take_left - before_right)) px, too narrow to drag into"
read -r first_left first_right <<< "$(run_of 1)"
press_and_drag "$take" -1 "$distance"
xdotool mouseup 1
wait_for "the dragged take $distance px earlier" run_left_near "$take" $((take_left - distance))
[ "$(run_of 1)" = "$first_left $first_right" ] || fail "the drag moved the first clip too: from $first_left-$first_right to $(run_of 1)"
shot timeline-take-moved
# Undone from the keyboard, with the pointer still over the timeline.
revision=$(undo_revision)
xdotool key ctrl+z
wait_for "the undo's step in the undo history" undo_revision_past "$revision"
wait_for "the take back in its place" run_left_near "$take" "$take_left"
shot timeline-move-undone

say "remove the second take through the page, then undo the removal"
removed=$take
removed_clip=${clip_at[$removed]}
mark=$(log_mark)
click_clip "$removed"
wait_for "the second take's selection" selected_run_is "$removed"
[ "$(clip_of_state)" = "$removed_clip" ] || wait_for "the page to name the second take" state_names_clip_since "$mark" "$removed_clip"
prompt_title='^Delete clip\?$'
# The confirmation is a window of its own, found once it shows.
click_until "the removal's confirmation" 738 185 xdotool search --onlyvisible --name "$prompt_title"
shot timeline-remove-prompt
prompt=$(xdotool search --onlyvisible --name "$prompt_title" | head -1)
eval "$(xdotool getwindowgeometry --shell "$prompt" | sed 's/^/prompt_/')"
prompt_gone() { ! xdotool search --name "$prompt_title"; }
# Its "Delete" button, at its lower right corner.
click_in_until "$prompt" "the removal's answer" $((prompt_WIDTH - 74)) $((prompt_HEIGHT - 44)) prompt_gone
wait_for "the removed take to leave the timeline" clip_count_is 2
wait_for "the page to leave the removed take" state_clip_other_than_since "$mark" "$removed_clip"
shot timeline-take-removed
revision=$(undo_revision)
click_until "the page's undo" 870 185 clip_count_is 3
# The page's state follows the timeline's picture: the step shows once the next state is in.
wait_for "the removal's undo in the undo history" undo_revision_past "$revision"
shot timeline-removal-undone

say "place a backing track through the page"
# backing_lane_drawn: the lane along the timeline's foot shows a track: its body (tinted green) or
# its waveform along two thirds of the imported clip's width at least, which holds the same song.
# The timeline's scale follows the takes, and a loaded machine stops a take late.
for n in 1 2 3; do
  [ "${clip_at[$n]}" != "$imported_clip" ] || imported_run=$n
done
backing_lane_drawn() {
  local left right
  read -r left right <<< "$(run_of "$imported_run")"
  [ -n "$right" ] || return 1
  timeline_area
  row_pixels $((timeline_bottom - 22)) | awk -v least="$(( (right - left + 1) * 2 / 3 ))" '
    function near(r, g, b, R, G, B) { return (r - R) ^ 2 <= 100 && (g - G) ^ 2 <= 100 && (b - B) ^ 2 <= 100 }
    near($2, $3, $4, 35, 47, 44) || near($2, $3, $4, 108, 154, 126) || near($2, $3, $4, 139, 204, 161) { shown++ }
    END { exit !(shown >= least) }'
}
backing_lane_drawn && fail "the backing lane shows a track before one was placed"
"$audio_tool" song "$out/home/backing.wav"
mark=$(log_mark)
choose_file "the page's file chooser for the backing track" 302 131 backing.wav backing-chooser
wait_for "the backing track in the page's state" page_reported_since "$mark" '"backingTrack": {"id": ' '"name": "backing'
wait_for "the backing track on its lane" backing_lane_drawn
# The clips keep their places above the lane.
wait_for "three clips above the backing lane" clip_count_is 3
shot timeline-backing
