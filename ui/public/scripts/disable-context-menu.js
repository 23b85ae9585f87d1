// A desktop window has no browser context menu and no text selection in production builds.
(function () {
  if (typeof document === "undefined" || typeof window === "undefined") {
    return;
  }

  function cancel(event) {
    event.preventDefault();
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (window.__envMode !== "production") {
      return;
    }
    document.addEventListener("contextmenu", cancel, true);
    document.addEventListener("selectstart", cancel, true);
  });
})();
