// The language server's latency and memory, measured by one client in one
// run (a benchmark, not a test):
//   - from a didChange to its publishDiagnostics, of one character by
//     range and of the whole text, of max.s and of a 72 KB program of 700
//     labels, over 1,000 edits each: median and p99, beside the same
//     client talking to a server in C that does nothing
//     (bench/null_lsp_server.c), which gives what the pipes and the
//     framing cost alone;
//   - resident memory after opening, and after 10,000 edits;
//   - start-up to the answer of initialize, beside starting vesk on an
//     empty file until it exits.
// Usage: vesk_lsp_bench VESK_LSP NULL_SERVER VESK MAX_S [EDITS [MEMORY_EDITS]]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string framed(const json& message)
{
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads framed bodies from a descriptor.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // The next body; empty at the end of input.
  std::string next()
  {
    for (;;) {
      std::size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
        while (buffer_.size() < end + 4 + length) {
          if (!fill()) return {};
        }
        std::string body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        return body;
      }
      if (!fill()) return {};
    }
  }

 private:
  bool fill()
  {
    std::array<char, 65536> chunk{};
    ssize_t got = 0;
    do {
      got = ::read(fd_, chunk.data(), chunk.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  }
  int fd_;
  std::string buffer_;
};

void write_all(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("write");
    done += static_cast<std::size_t>(wrote);
  }
}

// A program of about 72 KB with `labels` labels, none of them used: a
// table of constants, then for each label three instructions that name
// constants, one with a remark. It assembles, with a warning for each
// label (W06), so an edit publishes that many diagnostics.
std::string labelled_program(int labels)
{
  constexpr int CONSTANTS = 50;
  std::string text = "; labels.s: a program of many labels, none of them used\n.SYMBOL\n";
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "K" + std::string.
  for (int i = 0; i < CONSTANTS; ++i) {
    text.append("K").append(std::to_string(i)).append("    ").append(std::to_string(i * 37 % 1000)).append("\n");
  }
  text += ".CODE 0\n";
  for (int i = 0; i < labels; ++i) {
    text.append(":L").append(std::to_string(i)).append("\n        LDA    K").append(std::to_string(i % CONSTANTS));
    text.append("        ; load the next value of a table\n        ADD    K");
    text.append(std::to_string((i * 7 + 3) % CONSTANTS)).append("\n        JT     K");
    text.append(std::to_string((i + 1) % CONSTANTS)).append("\n");
  }
  return text + ".END\n";
}

struct Child {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
};

Child start(const std::vector<std::string>& argv)
{
  std::array<int, 2> in{};
  std::array<int, 2> out{};
  if (::pipe(in.data()) != 0 || ::pipe(out.data()) != 0) throw std::runtime_error("pipe");
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    args.reserve(copies.size() + 1);
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  c.to = in[1];
  c.from = out[0];
  return c;
}

int finish(Child& c)
{
  ::close(c.to);
  ::close(c.from);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  return status;
}

double micros(Clock::duration d)
{
  return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> v, double p)
{
  std::sort(v.begin(), v.end());
  auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[at];
}

long status_kb(pid_t pid, const std::string& field)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

struct Session {
  Child child;
  Reader reader;
  int id = 1;
  std::int64_t version = 1;

  explicit Session(const std::vector<std::string>& argv) : child(start(argv)), reader(child.from) {}

  json wait_for(const std::function<bool(const json&)>& done)
  {
    for (;;) {
      std::string body = reader.next();
      if (body.empty()) throw std::runtime_error("the server ended");
      json m = json::parse(body);
      if (done(m)) return m;
    }
  }
  // The initialize request, framed; the client of the start-up figure
  // makes it before its clock starts.
  static std::string initialize_request(int id)
  {
    return framed({{"jsonrpc", "2.0"},
                   {"id", id},
                   {"method", "initialize"},
                   {"params", {{"processId", nullptr}, {"capabilities", json::object()}}}});
  }
  // Reads messages, each whole but not parsed, until one holds every
  // `needle` and the key `"NAME":VALUE` whole: parsing a large publication
  // with this client's JSON library would cost more than the server's own
  // work (editors parse far faster), and it is no part of the server's
  // latency. Quotes inside JSON strings are escaped, so these texts match
  // nothing but keys.
  void wait_for_text(const std::string& needle, const std::string& key)
  {
    for (;;) {
      std::string body = reader.next();
      if (body.empty()) throw std::runtime_error("the server ended");
      if (body.find(needle) == std::string::npos) continue;
      for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        char after = at + key.size() < body.size() ? body[at + key.size()] : '\0';
        if (after == ',' || after == '}') return;
      }
    }
  }
  // Sends initialize and waits for its answer.
  void request_initialize(const std::string& request)
  {
    write_all(child.to, request);
    wait_for_text(R"("result":)", R"("id":)" + std::to_string(id++));
  }
  void initialize()
  {
    request_initialize(initialize_request(id));
    write_all(child.to, framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}}));
  }
  // Waits for the publication of this version.
  void wait_diagnostics()
  {
    wait_for_text(R"("method":"textDocument/publishDiagnostics")", R"("version":)" + std::to_string(version));
  }
  void open(const std::string& text)
  {
    write_all(child.to,
              framed({{"jsonrpc", "2.0"},
                      {"method", "textDocument/didOpen"},
                      {"params",
                       {{"textDocument",
                         {{"uri", "file:///max.s"}, {"languageId", "vesk"}, {"version", version}, {"text", text}}}}}}));
    wait_diagnostics();
  }
  // An edit of one character at the start of the text: a blank put in,
  // then taken out, so the text is max.s every other edit. With `whole`
  // the change carries the whole new text instead of a range.
  Clock::duration edit(const std::string& text, bool whole = false)
  {
    bool insert = version % 2 == 1;
    ++version;
    json change;
    if (whole) {
      change = {{"text", insert ? " " + text : text}};
    } else {
      json start = {{"line", 0}, {"character", 0}};
      json end = {{"line", 0}, {"character", insert ? 0 : 1}};
      change = {{"range", {{"start", start}, {"end", end}}}, {"text", insert ? " " : ""}};
    }
    std::string message = framed({{"jsonrpc", "2.0"},
                                  {"method", "textDocument/didChange"},
                                  {"params",
                                   {{"textDocument", {{"uri", "file:///max.s"}, {"version", version}}},
                                    {"contentChanges", json::array({change})}}}});
    Clock::time_point begin = Clock::now();
    write_all(child.to, message);
    wait_diagnostics();
    return Clock::now() - begin;
  }
  void stop()
  {
    int want = id++;
    write_all(child.to, framed({{"jsonrpc", "2.0"}, {"id", want}, {"method", "shutdown"}}));
    wait_for([&](const json& m) { return m.value("id", -1) == want; });
    write_all(child.to, framed({{"jsonrpc", "2.0"}, {"method", "exit"}}));
    finish(child);
  }
};

std::vector<double> latencies(const std::vector<std::string>& argv, const std::string& text, int edits, bool whole)
{
  Session s(argv);
  s.initialize();
  s.open(text);
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(edits));
  for (int i = 0; i < edits; ++i) out.push_back(micros(s.edit(text, whole)));
  s.stop();
  return out;
}

}  // namespace

// The latency rows of one source: vesk-lsp and the null server take turns
// in rounds, so that both meet the same machine.
void latency_rows(const std::string& server, const std::string& null_server, const std::string& name,
                  const std::string& source, int edits)
{
  std::printf("%s, %zu bytes: didChange to publishDiagnostics, %d edits each, in microseconds\n", name.c_str(),
              source.size(), edits);
  std::printf("  %-24s %9s %9s %9s %9s %9s %9s %s\n", "change", "median", "p99", "null med", "null p99", "difference",
              "p99/med", "target");
  for (bool whole : {false, true}) {
    std::vector<double> real;
    std::vector<double> none;
    for (int round = 0; round < 10; ++round) {
      std::vector<double> r = latencies({server}, source, edits / 10, whole);
      std::vector<double> z = latencies({null_server}, source, edits / 10, whole);
      real.insert(real.end(), r.begin(), r.end());
      none.insert(none.end(), z.begin(), z.end());
    }
    double median = percentile(real, 0.5);
    double p99 = percentile(real, 0.99);
    double difference = median - percentile(none, 0.5);
    // Within 0.5 ms of the null server, and a p99 of at most 3 medians.
    bool met = difference <= 500 && p99 <= 3 * median;
    std::printf("  %-24s %9.1f %9.1f %9.1f %9.1f %9.1f %9.2f %s\n", whole ? "the whole text" : "one character by range",
                median, p99, percentile(none, 0.5), percentile(none, 0.99), difference, p99 / median,
                met ? "met" : "MISSED");
  }
}

int run(int argc, char** argv)
{
  if (argc < 5) {
    std::fputs("usage: vesk_lsp_bench VESK_LSP NULL_SERVER VESK MAX_S [EDITS [MEMORY_EDITS]]\n", stderr);
    return 2;
  }
  std::string server = argv[1];
  std::string null_server = argv[2];
  std::string vesk = argv[3];
  std::ifstream in(argv[4], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  int edits = argc > 5 ? static_cast<int>(std::strtol(argv[5], nullptr, 10)) : 1000;
  int memory_edits = argc > 6 ? static_cast<int>(std::strtol(argv[6], nullptr, 10)) : 10000;

  latency_rows(server, null_server, "max.s", source, edits);
  latency_rows(server, null_server, "700 labels", labelled_program(700), edits);

  {
    Session s({server});
    s.initialize();
    s.open(source);
    long opened = status_kb(s.child.pid, "VmRSS");
    long after_1000 = 0;
    for (int i = 0; i < memory_edits; ++i) {
      s.edit(source);
      if (i + 1 == 1000) after_1000 = status_kb(s.child.pid, "VmRSS");
    }
    long rss = status_kb(s.child.pid, "VmRSS");
    long peak = status_kb(s.child.pid, "VmHWM");
    std::printf(
        "resident memory: %ld kB after opening, %ld kB after 1,000 edits, %ld kB after %d edits (peak %ld kB)\n",
        opened, after_1000, rss, memory_edits, peak);
    s.stop();
  }

  // Start-up.
  std::string empty_path = "/tmp/vesk-lsp-bench-XXXXXX";
  int fd = ::mkstemp(empty_path.data());
  ::close(fd);
  std::string empty = empty_path + ".s";
  std::rename(empty_path.c_str(), empty.c_str());
  std::vector<double> lsp_start;
  std::vector<double> vesk_start;
  const std::string request = Session::initialize_request(1);
  constexpr int STARTS = 200;
  for (int i = 0; i < STARTS; ++i) {
    Clock::time_point begin = Clock::now();
    Session s({server});
    s.request_initialize(request);
    lsp_start.push_back(micros(Clock::now() - begin));
    s.stop();
    begin = Clock::now();
    Child c = start({vesk, empty});
    finish(c);
    vesk_start.push_back(micros(Clock::now() - begin));
  }
  std::remove(empty.c_str());
  std::string obj = empty.substr(0, empty.find('.', empty.rfind('/'))) + ".obj";
  std::remove(obj.c_str());
  std::printf("start-up, median of %d: vesk-lsp to the answer of initialize %.1f us; vesk on an empty file %.1f us\n",
              STARTS, percentile(lsp_start, 0.5), percentile(vesk_start, 0.5));
  return 0;
}

int main(int argc, char** argv)
{
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vesk_lsp_bench: %s\n", e.what());
    return 1;
  }
}
