// The playground's "Copy embed code": the <iframe> that shows the current
// source as a live example in another page (embed.html with its share
// link), put on the clipboard and shown in a field to copy by hand where
// the clipboard is refused.
import { shareFragment } from "./share.js";

const $ = (id) => document.getElementById(id);

// The <iframe> element for the embed page beside `page` holding the
// source of share fragment `fragment`. The sandbox gives scripts and, for
// its link, new windows outside the sandbox, and nothing else.
export function embedCode(page, fragment) {
  const src = new URL("embed.html", page).href + fragment;
  const attr = (s) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;");
  return (
    `<iframe src="${attr(src)}" title="vesk example" width="100%" height="420" loading="lazy"` +
    ` sandbox="allow-scripts allow-popups allow-popups-to-escape-sandbox"></iframe>`
  );
}

// The button copies the embed code of the source that `bytes()` gives.
export function listenToEmbedCode(bytes) {
  $("embed-code").addEventListener("click", async () => {
    const code = embedCode(location.href, await shareFragment(bytes()));
    const field = $("embed-snippet");
    field.value = code;
    field.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(code);
      document.body.dataset.embedCopied = "true";
    } catch {
      // No clipboard (file://, or refused): the field holds the code.
      document.body.dataset.embedCopied = "false";
    }
  });
}
