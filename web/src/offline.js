// Registers the playground's service worker (sw.js), which keeps the
// site's files for the next visit without a network. Only over http(s):
// a file:// page has its files already, and a sandboxed frame (an opaque
// origin) may not register one.
export function registerOffline() {
  if (!/^https?:$/.test(location.protocol) || !("serviceWorker" in navigator)) return;
  try {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  } catch {
    // No service workers here: the page works online only.
  }
}
