"use strict";

// The TEQO sign-in page. It talks to the program only through the events of the native bridge:
// it reports what the user does and shows the states and results the program sends. Every text
// that arrives is put into the document as text (textContent), never as markup.
(() => {
  const bridge = window.__JUCE__ ? window.__JUCE__.backend : null;
  const startup = (window.__JUCE__ && window.__JUCE__.initialisationData) || {};
  const first = key => (Array.isArray(startup[key]) ? startup[key][0] : undefined);

  const presentationId = String(first("teqoAuthPresentationId") ?? "");
  const presentationVersion = Number(first("teqoAuthPresentationVersion") ?? 1);
  const browserSignInSupported = first("browserSignInSupported") === true;

  const byId = id => document.getElementById(id);

  // Texts go to the program as ASCII, every other character and the backslash as "\uXXXX":
  // the web view's channel to the program carries nothing else intact.
  const ascii = value => {
    if (typeof value === "string")
      return value.replace(/[^\x20-\x5b\x5d-\x7e]/g, c => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
    if (Array.isArray(value))
      return value.map(ascii);
    if (value !== null && typeof value === "object")
      return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, ascii(item)]));
    return value;
  };
  const emit = (event, payload) => { if (bridge) bridge.emitEvent(event, ascii(payload)); };
  const text = value => (typeof value === "string" ? value : "");

  const views = ["signin", "signup", "reset", "browser", "account"];
  const formViews = ["signin", "signup", "reset"];

  // What the program last told the page.
  let authState = null;
  let browserState = { status: "idle" };
  let providers = { google: false, apple: false };
  let signInResult = { status: "idle", message: "" };
  let signInPending = false;
  let draftRestored = false;

  // The form the user is on (one of formViews) and the shared entries of the three forms.
  let formView = "signin";
  const draft = { username: "", email: "", agreed: false };
  let accountMode = "create";

  const setMessage = (id, message, tone) => {
    const element = byId(id);
    element.textContent = text(message);
    element.classList.toggle("positive", tone === "positive");
    element.classList.toggle("neutral", tone === "neutral");
  };

  const busy = () => signInPending || (authState !== null && authState.busy === true)
                     || ["starting", "waiting", "exchanging"].includes(browserState.status);

  const currentView = () => {
    if (["starting", "waiting", "exchanging"].includes(browserState.status))
      return "browser";
    if (browserState.status === "account")
      return "account";
    return formView;
  };

  const reportPresentation = () => {
    emit("teqoAuthPresentation", { view: formView, username: draft.username, email: draft.email, agreed: draft.agreed });
  };

  const fillDraftFields = () => {
    for (const input of document.querySelectorAll("[data-draft]")) {
      const key = input.dataset.draft;
      if (input.type === "checkbox")
        input.checked = draft[key] === true;
      else
        input.value = draft[key];
    }
  };

  const render = () => {
    const shown = currentView();
    for (const view of views)
      byId(view + "-view").hidden = view !== shown;

    const isBusy = busy();
    for (const button of document.querySelectorAll("form button[type=submit], .provider, [data-open]"))
      button.disabled = isBusy;
    byId("browser-cancel").disabled = false;
    byId("account-cancel").disabled = false;

    // Provider buttons, when the program offers browser sign-in and the service the provider.
    let anyProvider = false;
    for (const button of document.querySelectorAll(".provider")) {
      const offered = browserSignInSupported && providers[button.dataset.provider] === true;
      button.hidden = !offered;
      anyProvider = anyProvider || offered;
    }
    byId("providers").hidden = !anyProvider;

    // Messages of the forms: the sign-in result on the sign-in form, the account form's outcome
    // on the form of its action.
    const state = authState || {};
    const action = text(state.action);
    const formMessage = { signin: "", signup: "", reset: "" };
    let formTone = "negative";

    if (formMessage[action] !== undefined)
      formMessage[action] = text(state.message);
    if (state.success === true)
      formTone = "positive";
    if (action === "checking")
      formMessage.signin = "Checking your session\u2026";
    if (signInResult.status === "error")
      formMessage.signin = text(signInResult.message);
    else if (signInResult.status === "success")
      formMessage.signin = "Signing you in\u2026";
    else if (browserState.status === "error")
      formMessage.signin = text(browserState.message);

    setMessage("signin-message", formMessage.signin, signInResult.status === "success" || action === "checking" ? "neutral" : "negative");
    setMessage("signup-message", formMessage.signup, action === "signup" ? formTone : "negative");
    setMessage("reset-message", formMessage.reset, action === "reset" ? formTone : "negative");

    if (shown === "browser")
      setMessage("browser-message", text(browserState.message) || "Opening your browser\u2026", "neutral");

    if (shown === "account")
      renderAccountStep();

    document.body.classList.toggle("reduce-motion", state.reduceMotion === true);
  };

  // The account step of a browser sign-in: create an account for the provider's identity, or
  // link it to an existing account with that account's password.
  const renderAccountStep = () => {
    const canCreate = browserState.can_create === true;
    if (!canCreate)
      accountMode = "link";
    const creating = accountMode === "create";
    const automatic = browserState.automatic_username === true;

    byId("account-title").textContent = creating ? "Create your TEQO account" : "Connect your TEQO account";
    byId("account-hint").textContent = creating
      ? (automatic ? "Accept the terms to create your account." : "Choose a username for your new account.")
      : (browserState.existing_email === true ? "An account with this email exists. Enter its username and password to connect it."
                                             : "Enter the username and password of your TEQO account.");
    byId("account-username-field").hidden = creating && automatic;
    byId("account-username-label").textContent = creating ? "Username" : "Username or email";
    byId("account-password-field").hidden = creating;
    byId("account-terms-field").hidden = !creating;
    byId("account-submit").textContent = creating ? "Create account" : "Connect account";
    byId("account-switch").hidden = !canCreate;
    byId("account-switch").textContent = creating ? "I already have an account" : "Create a new account";

    const failed = signInResult.status === "error" ? signInResult.message : browserState.message;
    setMessage("account-message", text(failed), "negative");
  };

  const openForm = view => {
    if (busy() || !formViews.includes(view))
      return;
    if (view !== "signin" && !(authState && authState.inline === true)) {
      emit("teqoAccountAction", view);
      return;
    }
    formView = view;
    signInResult = { status: "idle", message: "" };
    reportPresentation();
    render();
    if (view === "signup")
      loadPasswordStrength();
  };

  //==============================================================================
  // The program's events.
  if (bridge) {
    bridge.addEventListener("teqoAuthState", state => {
      authState = state && typeof state === "object" ? state : null;

      if (!draftRestored && authState && authState.draft && typeof authState.draft === "object") {
        const saved = authState.draft;
        draft.username = text(saved.username);
        draft.email = text(saved.email);
        draft.agreed = saved.agreed === true;
        if (formViews.includes(saved.view))
          formView = saved.view;
        fillDraftFields();
        if (formView === "signup")
          loadPasswordStrength();
      }
      draftRestored = true;

      if (!busy())
        signInPending = false;
      render();
      reportPresented();
    });

    bridge.addEventListener("teqoSignInResult", result => {
      signInResult = { status: text(result && result.status), message: text(result && result.message) };
      signInPending = signInResult.status === "success";
      render();
    });

    bridge.addEventListener("teqoBrowserSignInState", state => {
      const previous = browserState.status;
      browserState = state && typeof state === "object" ? state : { status: "idle" };
      if (browserState.status === "account" && previous !== "account") {
        accountMode = browserState.can_create === true ? "create" : "link";
        signInResult = { status: "idle", message: "" };
      }
      if (browserState.status !== previous)
        signInPending = false;
      render();
    });

    bridge.addEventListener("teqoBrowserSignInProviders", offered => {
      providers = { google: !!(offered && offered.google === true), apple: !!(offered && offered.apple === true) };
      render();
    });
  }

  //==============================================================================
  // What the user does.
  for (const input of document.querySelectorAll("[data-draft]")) {
    input.addEventListener(input.type === "checkbox" ? "change" : "input", () => {
      draft[input.dataset.draft] = input.type === "checkbox" ? input.checked : input.value;
      fillDraftFields();
      reportPresentation();
    });
  }

  for (const button of document.querySelectorAll("[data-open]"))
    button.addEventListener("click", () => openForm(button.dataset.open));

  for (const button of document.querySelectorAll("[data-action]"))
    button.addEventListener("click", () => emit("teqoAccountAction", button.dataset.action));

  for (const button of document.querySelectorAll(".provider")) {
    button.addEventListener("click", () => {
      if (!busy())
        emit("teqoBrowserSignIn", button.dataset.provider);
    });
  }

  byId("browser-cancel").addEventListener("click", () => emit("teqoBrowserSignIn", "cancel"));
  byId("account-cancel").addEventListener("click", () => emit("teqoBrowserSignIn", "cancel"));
  byId("account-switch").addEventListener("click", () => {
    accountMode = accountMode === "create" ? "link" : "create";
    signInResult = { status: "idle", message: "" };
    render();
  });

  byId("signin-form").addEventListener("submit", event => {
    event.preventDefault();
    if (busy())
      return;
    signInPending = true;
    signInResult = { status: "idle", message: "" };
    render();
    emit("teqoSignIn", { username: byId("signin-username").value, password: byId("signin-password").value });
  });

  byId("signup-form").addEventListener("submit", event => {
    event.preventDefault();
    if (busy())
      return;
    emit("teqoAuthSubmit", { action: "signup", email: draft.email, username: draft.username,
                             password: byId("signup-password").value, agreed: draft.agreed });
  });

  byId("reset-form").addEventListener("submit", event => {
    event.preventDefault();
    if (busy())
      return;
    emit("teqoAuthSubmit", { action: "reset", email: draft.email, username: "", password: "", agreed: false });
  });

  byId("account-form").addEventListener("submit", event => {
    event.preventDefault();
    if (signInPending)
      return;
    const creating = accountMode === "create";
    signInResult = { status: "idle", message: "" };
    signInPending = true;
    render();
    emit("teqoSignIn", { username: byId("account-username").value,
                         password: creating ? "" : byId("account-password").value,
                         action: creating ? "create" : "link",
                         accepted_terms: byId("account-terms").checked });
    // The program answers a refused entry with a result and a sent one with the sign-in's states.
    setTimeout(() => { signInPending = false; render(); }, 1500);
  });

  //==============================================================================
  // The password-strength estimator is large, so it loads with the sign-up form.
  let estimator = null;
  let estimatorRequested = false;
  const strengthWords = ["Very weak", "Weak", "Fair", "Good", "Strong"];

  const showStrength = () => {
    const password = byId("signup-password").value;
    const bar = byId("strength-bar");
    if (!estimator || password.length === 0) {
      bar.style.width = "0";
      bar.removeAttribute("data-score");
      byId("strength-text").textContent = "";
      return;
    }
    const result = estimator.check(password.slice(0, 256), [draft.username, draft.email]);
    bar.dataset.score = String(result.score);
    bar.style.width = ((result.score + 1) * 20) + "%";
    const suggestion = result.feedback && (result.feedback.warning || (result.feedback.suggestions || [])[0]);
    byId("strength-text").textContent = strengthWords[result.score] + (suggestion ? ". " + text(suggestion) : "");
  };

  function loadPasswordStrength() {
    if (estimatorRequested)
      return;
    estimatorRequested = true;
    const script = document.createElement("script");
    script.src = "password-strength.js";
    script.onload = () => {
      const packages = window.zxcvbnts;
      if (!packages || !packages.core)
        return;
      const common = packages["language-common"], english = packages["language-en"];
      estimator = new packages.core.ZxcvbnFactory({
        dictionary: { ...common.dictionary, ...english.dictionary },
        graphs: common.adjacencyGraphs,
        translations: english.translations,
      });
      showStrength();
    };
    document.head.appendChild(script);
  }

  byId("signup-password").addEventListener("input", showStrength);

  //==============================================================================
  render();
  emit("teqoAuthReady", {});

  // Presented once a frame with the page is on screen: at start, and again whenever a state
  // arrives (states arrive only while the page is visible; a report the program already took is
  // ignored there).
  function reportPresented() {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      emit("teqoAuthPresented", { version: presentationVersion, presentationId });
    }));
  }
  reportPresented();
})();
