/* A language server that does nothing, in C, for the latency benchmark:
 * it reads framed messages, answers initialize and shutdown, and answers
 * each didOpen and didChange with an empty publishDiagnostics of the
 * document's uri and version, found by scanning the body's text, not by
 * parsing it. What a client measures against it is the pipes' and the
 * framing's cost alone; vesk-lsp's figure beside it is its own work. */
#define _GNU_SOURCE /* memmem */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct buffer {
  char* bytes;
  size_t size;
  size_t capacity;
};

/* Appends what one read brings; 0 at the end of input. */
static int fill(struct buffer* in)
{
  if (in->capacity - in->size < 65536) {
    in->capacity = in->capacity * 2 + 65536;
    in->bytes = realloc(in->bytes, in->capacity);
    if (in->bytes == NULL) exit(2);
  }
  for (;;) {
    ssize_t got = read(STDIN_FILENO, in->bytes + in->size, in->capacity - in->size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    in->size += (size_t)got;
    return 1;
  }
}

static void write_all(const char* bytes, size_t size)
{
  while (size > 0) {
    ssize_t wrote = write(STDOUT_FILENO, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) exit(1);
    bytes += wrote;
    size -= (size_t)wrote;
  }
}

static void send(const char* body, size_t size)
{
  char header[64];
  int n = snprintf(header, sizeof header, "Content-Length: %zu\r\n\r\n", size);
  write_all(header, (size_t)n);
  write_all(body, size);
}

/* The JSON text of the value after the first `"key":` in the body, as it
 * stands: a string with its quotes, or a number. Inside a string a quote
 * is escaped, so the key matches only a key. */
static const char* value_of(const char* body, size_t size, const char* key, size_t* length)
{
  size_t key_size = strlen(key);
  const char* found = memmem(body, size, key, key_size);
  if (found == NULL) return NULL;
  found += key_size;
  const char* end = found;
  if (*end == '"') {
    for (++end; *end != '"'; ++end) {
      if (*end == '\\') ++end;
    }
    ++end;
  } else {
    while (*end != ',' && *end != '}') ++end;
  }
  *length = (size_t)(end - found);
  return found;
}

static void handle(const char* body, size_t size)
{
  size_t method_size = 0;
  size_t id_size = 0;
  const char* method = value_of(body, size, "\"method\":", &method_size);
  const char* id = value_of(body, size, "\"id\":", &id_size);
  char out[4096];
  if (method != NULL && strncmp(method, "\"exit\"", method_size) == 0) exit(0);
  if (id != NULL && method != NULL) {
    const char* result = strncmp(method, "\"initialize\"", method_size) == 0 ? "{\"capabilities\":{}}" : "null";
    int n = snprintf(out, sizeof out, "{\"jsonrpc\":\"2.0\",\"id\":%.*s,\"result\":%s}", (int)id_size, id, result);
    send(out, (size_t)n);
  } else if (method != NULL && (strncmp(method, "\"textDocument/didOpen\"", method_size) == 0 ||
                                strncmp(method, "\"textDocument/didChange\"", method_size) == 0)) {
    size_t uri_size = 0;
    size_t version_size = 0;
    const char* uri = value_of(body, size, "\"uri\":", &uri_size);
    const char* version = value_of(body, size, "\"version\":", &version_size);
    if (uri == NULL || version == NULL) return;
    int n = snprintf(out, sizeof out,
                     "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":"
                     "{\"uri\":%.*s,\"version\":%.*s,\"diagnostics\":[]}}",
                     (int)uri_size, uri, (int)version_size, version);
    send(out, (size_t)n);
  }
}

int main(void)
{
  struct buffer in = {NULL, 0, 0};
  for (;;) {
    char* end = in.size > 0 ? memmem(in.bytes, in.size, "\r\n\r\n", 4) : NULL;
    if (end == NULL) {
      if (!fill(&in)) return 1;
      continue;
    }
    size_t length = strtoul(strchr(in.bytes, ':') + 1, NULL, 10);
    size_t body = (size_t)(end - in.bytes) + 4;
    while (in.size < body + length) {
      if (!fill(&in)) return 1;
    }
    handle(in.bytes + body, length);
    /* What follows the message moves to the front: a client sends one
     * message at a time, so this is rarely more than nothing. */
    memmove(in.bytes, in.bytes + body + length, in.size - body - length);
    in.size -= body + length;
  }
}
