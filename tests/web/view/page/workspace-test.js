"use strict";

// A stand-in for the service's workspace page. It records every event that native code sends
// it and, when a test asks through a script, sends the page's own events or fetches audio.
(() => {
  const backend = window.__JUCE__.backend;
  const documentId = "test-document-" + Date.now() + "-" + Math.floor(Math.random() * 1e9);
  const received = [];
  const fetched = {};
  let presentationId = "";

  const nativeEvents = [
    "teqoWorkspaceState", "teqoWorkspaceCatalog", "teqoClipSelected", "teqoPlansRequested",
    "teqoUtilityRequested", "teqoWorkspaceActive", "teqoWorkspaceViewport", "teqoModelDisplay",
    "teqoSupportResult", "teqoAccountLiveTicket",
    "teqoWorkspaceFileDrag", "teqoWorkspaceFileDrop", "teqoWorkspaceFileDropReadResult",
  ];

  for (const name of nativeEvents) {
    backend.addEventListener(name, payload => {
      if (name === "teqoWorkspaceState")
        presentationId = payload.presentationId;
      received.push({ event: name, payload });
    });
  }

  const hex = bytes => Array.from(bytes, b => b.toString(16).padStart(2, "0")).join("");

  window.teqoTestPage = {
    documentId,

    initialisationData: () => JSON.stringify(window.__JUCE__.initialisationData),

    ready: () => backend.emitEvent("teqoWorkspaceReady", {
      version: 1,
      documentId,
      editorReuse: 1,
      mediaConfig: { portraitRoots: ["https://media.teqo.test/portraits/"] },
    }),

    presented: () => backend.emitEvent("teqoWorkspacePresented", { version: 1, documentId, presentationId }),

    command: command => backend.emitEvent("teqoWorkspaceCommand", command),

    // An event of a native side feature, for this page instance and presentation.
    sideEvent: (name, payload) => backend.emitEvent(name, { documentId, presentationId, ...payload }),

    publicResource: (key, value) =>
      backend.emitEvent("teqoWorkspacePublicResource", { version: 1, documentId, key, value }),

    received: () => JSON.stringify(received),

    // Starts fetching a path; fetched(path) then gives "pending", "status N", "failed ..." or
    // the body's bytes in hexadecimal.
    fetchAudio: path => {
      fetched[path] = "pending";
      fetch(path)
        .then(async response => {
          fetched[path] = response.ok ? hex(new Uint8Array(await response.arrayBuffer()))
                                      : "status " + response.status;
        })
        .catch(error => { fetched[path] = "failed " + error; });
    },

    fetched: path => fetched[path] ?? "",
  };
})();
