// The window's content keeps its scale: no Ctrl/Cmd+wheel, keyboard or pinch zoom.
(function () {
  if (typeof document === "undefined" || typeof window === "undefined") {
    return;
  }

  var ZOOM_KEYS = ["-", "=", "0"];

  function stop(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  document.addEventListener("DOMContentLoaded", function () {
    // Non-passive everywhere: a passive listener may not cancel the default action.
    document.body.addEventListener(
      "wheel",
      function (event) {
        if (event.ctrlKey || event.metaKey) {
          stop(event);
        }
      },
      { passive: false },
    );

    document.addEventListener("touchmove", stop, { passive: false });

    window.addEventListener(
      "keydown",
      function (event) {
        if ((event.ctrlKey || event.metaKey) && ZOOM_KEYS.indexOf(event.key) !== -1) {
          stop(event);
        }
      },
      { passive: false },
    );

    ["gesturestart", "gesturechange", "gestureend"].forEach(function (name) {
      document.addEventListener(
        name,
        function (event) {
          event.preventDefault();
        },
        { passive: false },
      );
    });
  });
})();
