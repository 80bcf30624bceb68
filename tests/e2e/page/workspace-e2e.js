"use strict";

// The workspace page of the end-to-end run, on top of the web view tests' page (its handshake
// and event log): plain controls for the state it receives, the real commands on the user's
// clicks only, and a report of every state and of every "/audio/" file it fetches to the
// service's log.
(() => {
  const page = window.teqoTestPage;
  const backend = window.__JUCE__.backend;
  const voice = "e2e-voice";
  const fetchedPaths = new Set();
  const providerRoot = "juce://juce.backend/";
  const sameOriginAudio = window.location.href.startsWith(providerRoot);
  let lastState = null;
  let presentedId = null;
  let viewSentAt = 0;
  let drawnJobs = "";

  const report = entry =>
    fetch("/e2e/log", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(entry) })
      .catch(() => {});

  const sha256 = async bytes =>
    Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), b => b.toString(16).padStart(2, "0")).join("");

  // The provider root's "/audio/" files, wherever the state names one.
  const audioPaths = (value, found = []) => {
    if (typeof value === "string" && /^\/?audio\//.test(value))
      found.push(value);
    else if (value && typeof value === "object")
      Object.values(value).forEach(member => audioPaths(member, found));
    return found;
  };

  const fetchAudio = async path => {
    try {
      // The program serves its audio from the web view's resource root, not from the page's host.
      const response = await fetch(new URL(path.replace(/^\//, ""), providerRoot));
      const bytes = await response.arrayBuffer();
      report({ kind: "audio", path, status: response.status, size: bytes.byteLength, sha256: await sha256(bytes) });
    } catch (error) {
      report({ kind: "audio", path, error: String(error) });
    }
  };

  // The workspace's jobs, newest first, each with the export of its result.
  const render = state => {
    const clip = state.clip || {};
    document.getElementById("status").textContent =
      "mode " + state.mode + " - account " + JSON.stringify((state.account || {}).signedIn ?? state.account)
      + " - clip " + (clip.id || "none") + " " + (clip.playback || "") + " - " + (state.billingNotice || "");
    // Drawn again only when it changed: a button replaced between press and release takes no click.
    const jobs = (state.workspace || {}).jobs || [];
    const drawn = JSON.stringify(jobs.map(job => [job.id, job.state, job.resultAvailable]));
    if (drawn === drawnJobs)
      return;
    drawnJobs = drawn;
    const list = document.getElementById("jobs");
    list.replaceChildren();
    for (const job of jobs) {
      const row = document.createElement("div");
      row.className = "job";
      const exportButton = document.createElement("button");
      exportButton.textContent = "Export";
      exportButton.addEventListener("click", () => page.command({ action: "exportJobResult", version: 1, id: job.id }));
      row.append(exportButton, " " + job.id + " " + (job.state || "") + (job.resultAvailable ? " result at hand" : ""));
      list.appendChild(row);
    }
  };

  backend.addEventListener("teqoWorkspaceState", payload => {
    // Presented once per presentation: answering every state would ask for the next one. A new
    // presentation has forgotten the page's view, so the view goes again after it.
    if (payload.presentationId !== presentedId) {
      presentedId = payload.presentationId;
      page.presented();
    }
    lastState = payload.state ?? payload;
    report({ kind: "state", state: lastState });
    // The page shows the clip view, where the program shows its strip. A view sent before the
    // program took the presentation is dropped, so it goes again until the state carries it.
    const clipId = (lastState.clip || {}).id;
    const shown = (lastState.workspace || {}).presentation || {};
    if (clipId && (shown.view !== "clip" || shown.clipId !== clipId) && Date.now() - viewSentAt > 500) {
      viewSentAt = Date.now();
      page.command({ action: "workspacePresentation", version: 1, value: { clipId, view: "clip" } });
    }
    render(lastState);
    // On Linux a page from the service's host cannot read the program's resource root (the web
    // engine does not open that scheme to other origins), and each refused read holds the page
    // for long seconds: the audio is fetched only where it can be.
    if (sameOriginAudio) {
      for (const path of audioPaths(lastState)) {
        if (!fetchedPaths.has(path)) {
          fetchedPaths.add(path);
          fetchAudio(path);
        }
      }
    }
  });

  document.getElementById("voice").addEventListener("click", () => page.command({ action: "voice", version: 1, voice }));
  document.getElementById("process").addEventListener("click", () => page.command({ action: "preview", version: 1 }));

  const clipCommand = (action, extra) => page.command({ action, version: 1, clipId: (lastState?.clip || {}).id || "", ...extra });
  document.getElementById("original").addEventListener("click", () => clipCommand("clipAudition", { original: true }));
  document.getElementById("result").addEventListener("click", () => clipCommand("clipAudition", { original: false }));
  document.getElementById("pause").addEventListener("click", () => clipCommand("clipPause"));
  document.getElementById("history").addEventListener("click", () => page.command({ action: "jobHistory", version: 1 }));

  document.getElementById("remove").addEventListener("click", () => clipCommand("removeClip"));
  document.getElementById("undo").addEventListener("click", () => page.command({ action: "undo", version: 1 }));

  // A chosen file goes to the program as a vocal take (or as the backing track), in pieces of
  // base64 text.
  const chooser = document.getElementById("import-file");
  let lane = "vocal";
  document.getElementById("import").addEventListener("click", () => { lane = "vocal"; chooser.click(); });
  document.getElementById("backing").addEventListener("click", () => { lane = "backing"; chooser.click(); });
  chooser.addEventListener("change", async () => {
    const file = chooser.files[0];
    if (!file)
      return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const id = "import-" + Date.now();
    // 196,608 bytes are 262,144 characters of base64, within the 350,000 a piece may hold.
    const pieceBytes = 196608;
    report({ kind: "import", lane, name: file.name, size: bytes.length });
    page.command({ action: "importAudioBegin", version: 1, id, lane, size: bytes.length, name: file.name });
    for (let offset = 0; offset < bytes.length; offset += pieceBytes) {
      let text = "";
      for (const byte of bytes.subarray(offset, offset + pieceBytes))
        text += String.fromCharCode(byte);
      page.command({ action: "importAudioChunk", version: 1, id, offset, data: btoa(text) });
    }
    page.command({ action: "importAudioEnd", version: 1, id });
    chooser.value = "";
  });

  report({ kind: "loaded", initialisationData: window.__JUCE__.initialisationData });
  page.ready();
})();
