// The page around the program: which keys it takes, the buttons, the
// loading sign, and what a visitor reads when the site cannot start it.
// A file of its own, so that the page runs under a security policy that
// forbids inline script (script-src 'self').
"use strict";

var canvas = document.getElementById("canvas");
var message = document.getElementById("message");
var loading = document.getElementById("loading");
// The files this page loads, as index.html names them: each name holds
// its content's version, so that they always come as one set.
var files = document.currentScript.dataset;

// This script runs: the sentence for a page without it is not needed, and
// the buttons work.
document.getElementById("stuck").remove();
document.getElementById("controls").hidden = false;

// What went wrong goes on the page in a visitor's words, over the canvas;
// what the site's publisher needs to mend it goes to the console. The
// first trouble is the one told: what follows from it is not news.
var SENTENCES = {
  missing: "This page is missing some of its files, so Event Loop cannot start.",
  notCome: "Some of this page's files did not come, so Event Loop cannot start. " +
           "Reloading the page may help.",
  damaged: "Some of this page's files came damaged or from different versions, so Event Loop " +
           "cannot start. Reloading the page may help.",
  settings: "This site's settings keep Event Loop from loading its files in this frame, " +
            "so it cannot start.",
  forbidden: "Event Loop cannot run on this site: its security policy does not allow " +
             "WebAssembly (the policy's script-src must allow 'wasm-unsafe-eval').",
  fromDisk: "Event Loop must be opened from a web server, not from a file on disk.",
  noWebAssembly: "Event Loop needs WebAssembly, which this browser does not have.",
  aborted: "Event Loop stopped: this browser could not run it.",
  failedLater: "Event Loop stopped after an error. Reloading the page starts it again."
};
var FOR_PUBLISHER = {
  missing: "the server does not have it. Publish every file of build/web/ together " +
           "(bash scripts/web.sh --serve serves them as a host should).",
  notCome: "the request failed before an answer came.",
  settings: "the page is in a frame sandboxed without allow-same-origin, so its files are " +
            "requests from another origin: the server must send Access-Control-Allow-Origin: * " +
            "with them.",
  refused: "the server refuses it (401 or 403)."
};
var started = false;
var told = null;
function stopped(kind, forPublisher) {
  if (forPublisher) {
    console.error("Event Loop: " + forPublisher);
  }
  if (told === null) {
    told = started ? "failedLater" : kind;
    loading.hidden = true;
    message.textContent = SENTENCES[told];
  }
}
// Why a file the page needs did not load: asked of the server again,
// so that a file that is not there, one the site keeps from this frame and
// a link that failed are told apart.
function failedToLoad(name) {
  fetch(name, { method: "HEAD", cache: "no-store", credentials: "same-origin" })
    .then(function (response) {
      if (response.status === 404 || response.status === 410) {
        stopped("missing", "could not load " + name + ": " + FOR_PUBLISHER.missing);
      } else if (response.status === 401 || response.status === 403) {
        stopped("settings", "could not load " + name + ": " + FOR_PUBLISHER.refused);
      } else {
        stopped("notCome", "could not load " + name + " (the server answers " +
                response.status + " now).");
      }
    }, function () {
      if (self.origin === "null") {
        stopped("settings", "could not load " + name + ": " + FOR_PUBLISHER.settings);
      } else {
        stopped("notCome", "could not load " + name + ": " + FOR_PUBLISHER.notCome);
      }
    });
}

canvas.addEventListener("contextmenu", function (event) {
  event.preventDefault();
});

// A click on the canvas gives it the keyboard, also inside another site's
// frame, whatever the browser does with a click on a canvas by itself.
canvas.addEventListener("pointerdown", function () {
  canvas.focus({ preventScroll: true, focusVisible: false });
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
    stopped("forbidden");
  }
});

// Whatever else goes wrong: errors, and promises that fail with nobody to
// hear of it. A file of one version with a file of another fails in either
// way, at any step of the start. The packager's loader throws when the
// packed data's request fails. After the first frame, an error has stopped
// the program, while a promise that fails may be the browser's own
// business (the audio it keeps off, say), and is left to the console.
window.addEventListener("error", function (event) {
  if (String(event.message || "").indexOf(files.data) !== -1) {
    failedToLoad(files.data);
  } else {
    console.warn("Event Loop:", event.message);
    stopped("damaged");
  }
});
window.addEventListener("unhandledrejection", function (event) {
  console.warn("Event Loop:", event.reason);
  if (!started) {
    stopped("damaged");
  }
});

if (location.protocol === "file:") {
  stopped("fromDisk", "a page opened from disk cannot load its files: serve this folder over " +
          "http, for example with bash scripts/web.sh --serve.");
} else if (typeof WebAssembly !== "object") {
  stopped("noWebAssembly");
} else {
  var Module = {
    canvas: canvas,
    // The packed picture and sound, and the program, by their versioned
    // names.
    locateFile: function (name) {
      return { "assets.data": files.data, "event-loop.wasm": files.wasm }[name] || name;
    },
    // The program's own lines go on the page, over the picture, unless the
    // page has already said why it cannot start; the runtime's go to the
    // console only.
    printErr: function (text) {
      if (/^event-loop:/.test(text) && told === null) {
        message.textContent = text;
      }
      console.warn(text);
    },
    // A program that starts without its picture and sound would only say
    // it cannot find them: it waits instead, and the page says which file
    // did not come.
    preRun: [function () {
      if (!Module.expectedDataFileDownloads) {
        Module.addRunDependency("assets");
      }
    }],
    // The program has drawn its first frame by the next animation frame.
    postRun: function () {
      requestAnimationFrame(function () {
        started = true;
        loading.hidden = true;
      });
    },
    onAbort: function (what) {
      console.warn("Event Loop stopped:", what);
      stopped("aborted");
    },
    // The program is fetched once: compiled as it streams in when the
    // server says it is WebAssembly, and from its bytes when it does not.
    instantiateWasm: function (imports, receive) {
      fetch(files.wasm, { credentials: "same-origin" }).then(function (response) {
        if (!response.ok) {
          throw new Error("HTTP " + response.status);
        }
        if ((response.headers.get("Content-Type") || "").indexOf("application/wasm") === 0) {
          return WebAssembly.instantiateStreaming(response, imports);
        }
        console.info(files.wasm + " is not served as application/wasm; compiling it from its bytes");
        return response.arrayBuffer().then(function (bytes) {
          return WebAssembly.instantiate(bytes, imports);
        });
      }, function (problem) {
        problem.notLoaded = true;
        throw problem;
      }).then(function (result) {
        receive(result.instance, result.module);
      }).catch(function (problem) {
        console.warn(files.wasm + ":", problem);
        if (problem.notLoaded || /^HTTP /.test(problem.message)) {
          failedToLoad(files.wasm);
        } else if (/Content Security Policy|CSP/.test(String(problem))) {
          stopped("forbidden");
        } else {
          stopped("damaged");
        }
      });
      return {};
    }
  };
  // The files first, then the program, in that order. Asked for as
  // another origin would ask (which the page's own origin is, in a frame
  // sandboxed without allow-same-origin), so that their errors are told in
  // full, not as "Script error.", and a site that keeps them from other
  // origins is seen to.
  [files.assets, files.program].forEach(function (name) {
    var script = document.createElement("script");
    script.src = name;
    script.async = false;
    script.crossOrigin = "anonymous";
    script.addEventListener("error", function () {
      failedToLoad(name);
    });
    document.body.appendChild(script);
  });
}
