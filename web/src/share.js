// Share links: the source's bytes compressed with deflate (raw, as
// CompressionStream makes it) in base64url after "#z=". Links of the older
// form "#source=" carry the bytes uncompressed. A link is only ever read
// as bytes of a source: nothing in it runs. A link unpacks to no more
// than the largest source the page opens: inflating stops there.
import { LARGEST_SOURCE, sizeRefusal } from "./analysis.js";

class TooLarge extends Error {}

function base64url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function unbase64url(s) {
  const binary = atob(s.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function pipe(bytes, stream) {
  const out = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await out.read();
    if (done) break;
    size += value.length;
    if (size > LARGEST_SOURCE) {
      await out.cancel();
      throw new TooLarge();
    }
    chunks.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  return all;
}

export async function shareFragment(bytes) {
  return "#z=" + base64url(await pipe(bytes, new CompressionStream("deflate-raw")));
}

// The bytes that a fragment carries: null when it is no share link,
// { bytes } when it is one, { error } when it is a broken one or its
// source is too large.
export async function readFragment(hash) {
  const m = /^#(z|source)=(.*)$/s.exec(hash);
  if (!m) return null;
  if (!/^[A-Za-z0-9_-]*$/.test(m[2]) || m[2].length % 4 === 1) {
    return { error: "This share link is broken: it has characters that no share link has, or is cut short." };
  }
  try {
    const packed = unbase64url(m[2]);
    if (m[1] === "source" && packed.length > LARGEST_SOURCE) throw new TooLarge();
    if (m[1] === "source") return { bytes: packed };
    return { bytes: await pipe(packed, new DecompressionStream("deflate-raw")) };
  } catch (e) {
    if (e instanceof TooLarge) {
      return { error: sizeRefusal("This share link's source", LARGEST_SOURCE, true) };
    }
    return {
      error: `This share link is broken: its source cannot be unpacked (${e.message || e}). Nothing from it was run or shown.`,
    };
  }
}
