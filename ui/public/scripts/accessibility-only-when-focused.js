// Focus outlines only for keyboard users: hidden after any mouse movement or loss of window
// focus, shown again from the second key-up after that.
(function () {
  if (typeof document === "undefined" || typeof window === "undefined") {
    return;
  }

  var HIDE_OUTLINES =
    "::-moz-focus-inner{border:0 !important;}:focus{outline: none !important; -webkit-box-shadow: none; box-shadow: none;}";

  document.addEventListener("DOMContentLoaded", function () {
    var style = document.createElement("style");
    var keyCount = 0;

    function hideOutlines() {
      keyCount = 0;
      if (style.textContent === "") {
        style.textContent = HIDE_OUTLINES;
      }
    }

    function onKeyUp() {
      if (keyCount >= 1) {
        style.textContent = "";
      } else {
        keyCount += 1;
      }
    }

    window.unfocus = function () {
      document.head.appendChild(style);
      keyCount = 0;
      document.addEventListener("mouseover", hideOutlines);
      window.addEventListener("blur", hideOutlines);
      document.addEventListener("keyup", onKeyUp);
    };

    window.unfocus();
  });
})();
