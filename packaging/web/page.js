// The page around the program: which keys it takes, the buttons, the
// loading sign, and what a visitor reads when the site cannot start it.
// A file of its own, so that the page runs under a security policy that
// forbids inline script (script-src 'self').
"use strict";

var canvas = document.getElementById("canvas");
var message = document.getElementById("message");
var loading = document.getElementById("loading");

// What went wrong goes on the page in a visitor's words; what the site's
// publisher needs to mend it goes to the console.
var started = false;
function stopped(text, forPublisher) {
  if (forPublisher) {
    console.error("Event Loop: " + forPublisher);
  }
  if (!started) {
    loading.hidden = true;
    message.textContent = text;
  }
}
function missing(name) {
  stopped("This page is missing some of its files, so Event Loop cannot start.",
          "could not load " + name + ". Serve the site with all the files of build/web/ " +
          "(bash scripts/web.sh --serve does).");
}
var FORBIDDEN = "Event Loop cannot run on this site: its security policy does not allow " +
                "WebAssembly (the policy's script-src must allow 'wasm-unsafe-eval').";

canvas.addEventListener("contextmenu", function (event) {
  event.preventDefault();
});

// A click on the canvas gives it the keyboard, also inside another site's
// frame, whatever the browser does with a click on a canvas by itself.
canvas.addEventListener("pointerdown", function () {
  canvas.focus({ preventScroll: true });
});

// The keys the page takes: the arrows (with any modifier, so that
// Alt+Left moves instead of going back), and the keys that type
// something, Space and Enter, which play the blip. Every other key
// (Tab, F5, Ctrl+R, Ctrl+L, Ctrl+F, Ctrl+=, F11, F12, Page Down...) is the
// browser's: it never reaches the program, which would cancel it. While
// the page is hidden, keys are dropped, so that none pile up for when it
// comes back.
var ARROWS = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };
function takes(event) {
  if (event.key in ARROWS) {
    return true;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) {
    return false;
  }
  // On a button, Enter and Space press the button.
  if (event.target instanceof Element && event.target.closest("#controls")) {
    return false;
  }
  return event.key.length === 1 || event.key === "Enter";
}
["keydown", "keyup", "keypress"].forEach(function (type) {
  window.addEventListener(type, function (event) {
    if (document.hidden || !takes(event)) {
      event.stopImmediatePropagation();
    }
  }, true);
});

// The buttons give the program what an arrow key gives: a key-down when
// pressed, repeated while held as a held key repeats, and a key-up when
// let go, when the finger slides off, or when the touch is lost.
var REPEAT_DELAY_MS = 500;
var REPEAT_INTERVAL_MS = 40;
function sendKey(type, name, repeat) {
  var key = "Arrow" + name.charAt(0).toUpperCase() + name.slice(1);
  var event = new KeyboardEvent(type, { key: key, code: key, repeat: repeat, bubbles: true,
                                        cancelable: true });
  Object.defineProperty(event, "keyCode", { value: ARROWS[key] });
  Object.defineProperty(event, "which", { value: ARROWS[key] });
  document.dispatchEvent(event);
}
var releases = [];
document.querySelectorAll("#controls button").forEach(function (button) {
  var name = button.dataset.key;
  var timer = null;
  function release() {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
      sendKey("keyup", name, false);
    }
  }
  releases.push(release);
  button.addEventListener("pointerdown", function (event) {
    if (event.button !== 0 || timer !== null) {
      return;
    }
    // A touch belongs to what it first touched; let it go, so that the
    // finger leaving the button is seen.
    if (button.hasPointerCapture(event.pointerId)) {
      button.releasePointerCapture(event.pointerId);
    }
    sendKey("keydown", name, false);
    timer = setTimeout(function repeat() {
      sendKey("keydown", name, true);
      timer = setTimeout(repeat, REPEAT_INTERVAL_MS);
    }, REPEAT_DELAY_MS);
  });
  ["pointerup", "pointercancel", "pointerleave"].forEach(function (type) {
    button.addEventListener(type, release);
  });
  button.addEventListener("contextmenu", function (event) {
    event.preventDefault();
  });
  // Enter or Space on a focused button: a click with no pointer.
  button.addEventListener("click", function (event) {
    if (event.detail === 0) {
      sendKey("keydown", name, false);
      sendKey("keyup", name, false);
    }
  });
});
function releaseAll() {
  releases.forEach(function (release) {
    release();
  });
}
window.addEventListener("blur", releaseAll);
document.addEventListener("visibilitychange", function () {
  if (document.hidden) {
    releaseAll();
  }
});

// A site whose policy forbids WebAssembly says so as the program starts.
document.addEventListener("securitypolicyviolation", function (event) {
  if (event.blockedURI === "wasm-eval") {
    stopped(FORBIDDEN);
  }
});

if (location.protocol === "file:") {
  stopped("Event Loop must be opened from a web server, not from a file on disk.",
          "a page opened from disk cannot load its files: serve this folder over http, " +
          "for example with bash scripts/web.sh --serve.");
} else if (typeof WebAssembly !== "object") {
  stopped("Event Loop needs WebAssembly, which this browser does not have.");
} else {
  var Module = {
    canvas: canvas,
    // The program's own lines go on the page, under the picture; the
    // runtime's go to the console only.
    printErr: function (text) {
      if (/^event-loop:/.test(text)) {
        message.textContent = text;
      }
      console.warn(text);
    },
    onRuntimeInitialized: function () {
      started = true;
    },
    // The program has drawn its first frame by the next animation frame.
    postRun: function () {
      requestAnimationFrame(function () {
        loading.hidden = true;
      });
    },
    onAbort: function (what) {
      console.warn("Event Loop stopped:", what);
      stopped("Event Loop stopped: this browser could not run it.");
    },
    // The program is fetched once: compiled as it streams in when the
    // server says it is WebAssembly, and from its bytes when it does not.
    instantiateWasm: function (imports, receive) {
      fetch("event-loop.wasm", { credentials: "same-origin" }).then(function (response) {
        if (!response.ok) {
          throw new Error("missing");
        }
        if ((response.headers.get("Content-Type") || "").indexOf("application/wasm") === 0) {
          return WebAssembly.instantiateStreaming(response, imports);
        }
        console.info("event-loop.wasm is not served as application/wasm; compiling it from its bytes");
        return response.arrayBuffer().then(function (bytes) {
          return WebAssembly.instantiate(bytes, imports);
        });
      }).then(function (result) {
        receive(result.instance, result.module);
      }, function (problem) {
        console.warn("event-loop.wasm:", problem);
        if (problem.message === "missing") {
          missing("event-loop.wasm");
        } else if (/Content Security Policy|CSP/.test(String(problem))) {
          stopped(FORBIDDEN);
        } else {
          stopped("Event Loop cannot run here: this browser could not start its WebAssembly.");
        }
      });
      return {};
    }
  };
  // A file that fails to load after its script started (the packed
  // picture and sound).
  window.addEventListener("error", function (event) {
    if (/assets\.data/.test(String(event.message || ""))) {
      missing("assets.data");
    } else {
      stopped("Event Loop stopped: this browser could not run it.");
    }
  });
  // The files first, then the program, in that order.
  ["assets.js", "event-loop.js"].forEach(function (name) {
    var script = document.createElement("script");
    script.src = name;
    script.async = false;
    script.addEventListener("error", function () {
      missing(name);
    });
    document.body.appendChild(script);
  });
}
