// Ctrl/Cmd+R (with or without Shift) must not reload the interface and lose its state.
(function () {
  if (typeof document === "undefined" || typeof window === "undefined") {
    return;
  }

  document.addEventListener("DOMContentLoaded", function () {
    window.addEventListener(
      "keydown",
      function (event) {
        if ((event.ctrlKey || event.metaKey) && (event.key === "r" || event.key === "R")) {
          event.preventDefault();
          event.stopImmediatePropagation();
        }
      },
      { passive: false },
    );
  });
})();
