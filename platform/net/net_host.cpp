// Net play's front end: the meeting of the two sides (the joining side's before its machine,
// the host's at its machine's first Poll), the start the host decides, the slots and their
// gate, the input delay and its batch, the checks of the machine's state, the watchers (the
// host's log of what was played, sent on), and the end (see net_host.h).
// Slots: machine time in steps of kSlotCycles. An input a side takes at slot s goes into
// slot s + delay, sent at once; each side applies every slot up to the
// machine's present one at a Poll, the host's inputs of a slot before the joining side's,
// and waits at that Poll while the other side's are not all known. A run on the real clock
// sets its delay from the round trip; a headless run steps both machines as fast as the
// gate lets them, never sleeping, with a fixed delay: its tests do not depend on the load
// of the machine they run on, and the recording is the same however the packets fall.
// Depends on: net_host.h, transport.h, link.h and relay_link.h, lead.h, protocol.h, notice.h, machine.h,
// key_profile.h, recording.h, settings.h, vga.h, POSIX open/read/unlink. Owns: no globals.
#include "platform/net/net_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <cctype>
#include <cmath>

#include "platform/key_profile.h"
#include "platform/machine.h"
#include "platform/net/lead.h"
#include "platform/net/link.h"
#include "platform/net/relay_link.h"
#include "platform/net/notice.h"
#include "platform/net/protocol.h"
#include "platform/recording.h"
#include "platform/settings.h"
#include "platform/vga.h"

namespace pc {

using net::Kind;
using net::Link;
using net::Transport;
using net::Message;
using net::Role;

namespace {

using Wall = std::chrono::steady_clock;

constexpr Cycles kSlotCycles = kPitHz / 400;           // a slot (kNetSlotMs) of machine time
constexpr uint32_t kCheckSlots = 128;                  // the state is compared every 320 ms
constexpr uint32_t kVirtualDelay = 32;                 // headless: slots of delay ...
constexpr uint32_t kVirtualBatch = 8;                  // ... sent this many at a time
constexpr uint32_t kAdaptSlots = 200;                  // the delay follows the round trip every 0.5 s
constexpr auto kSilence = std::chrono::seconds(5);     // the gate waits this long for the other side
constexpr auto kStallNotice = std::chrono::seconds(1); // and says so after this long
constexpr auto kResendEvery = std::chrono::milliseconds(20);  // and sends its inputs again this often
constexpr auto kWaitForJoin = std::chrono::minutes(30);  // the host gives up waiting after this
constexpr int kLingerMs = 300;                         // a goodbye's time to get through
constexpr size_t kMaxSlotsQueued = 4096;               // the other side's slots with input, not yet due
constexpr size_t kMaxHashesKept = 64;
constexpr size_t kMaxLogGroups = 1 << 18;             // the host's log of what was played, for watchers
constexpr uint32_t kWatchBatch = 8;                    // a watcher is told how far the game is this often
constexpr uint32_t kVirtualWatchBatch = 32;            // (headless)
constexpr Cycles kWatchLead = kPitHz / 10;             // a watcher that caught up trails the live game by this
// How the player stops a wait, in the words of the front end the game runs in.
#ifdef __EMSCRIPTEN__
constexpr char kStopWords[] = "Closing or reloading the page";
#else
constexpr char kStopWords[] = "Ctrl+C or closing the window";
#endif

constexpr uint32_t kFloodMessages = 2000;              // inputs messages in a row that say nothing new                  // own check hashes waiting for the other side's
constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();
constexpr auto kNoticeHold = std::chrono::seconds(2);  // the last one stays this long

const char* const kPartNames[net::kHashParts] = {"the picture", "the palette", "the keyboard", "the machine's time"};

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

// A file's bytes, read only when it is a regular file (a FIFO does not hold the program up).
bool ReadRegular(const std::string& path, size_t max_bytes, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes;
  out->clear();
  char buf[65536];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 || out->size() + static_cast<size_t>(n) > max_bytes) {
      ok = false;
      break;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

std::vector<net::FileHash> HashFiles(const std::vector<std::string>& names) {
  std::vector<net::FileHash> out;
  for (const std::string& name : names) {
    net::FileHash f;
    f.name = name.substr(0, net::kMaxNameBytes);
    std::string bytes;
    f.present = ReadRegular(name, 64u << 20, &bytes);
    f.hash = f.present ? Fnv(kFnvStart, bytes.data(), bytes.size()) : 0;
    out.push_back(f);
  }
  return out;
}

// Which data file differs between the two sides, or "".
std::string FileDifference(const std::vector<net::FileHash>& mine, const std::vector<net::FileHash>& theirs) {
  for (const net::FileHash& f : mine) {
    auto it = std::find_if(theirs.begin(), theirs.end(), [&](const net::FileHash& t) { return t.name == f.name; });
    if (it == theirs.end() || (!it->present && f.present)) return f.name + " is missing on the other side";
    if (it->present && !f.present) return f.name + " is missing on this side";
    if (it->hash != f.hash) return f.name + " differs between the two sides";
  }
  for (const net::FileHash& t : theirs) {
    auto it = std::find_if(mine.begin(), mine.end(), [&](const net::FileHash& f) { return t.name == f.name; });
    if (it == mine.end()) return t.name + " is unknown to this side";
  }
  return "";
}

// Why the connection ended: the way through's own word (a relay's), else the usual one.
std::string LostWhy(const Transport& link, std::string usual) {
  std::string why = link.lost_why();
  return why.empty() ? usual : why;
}

// The net game cannot go on: the line on the terminal, then back to the menus of a game
// alone where the game says so, else the exit status.
[[noreturn]] void Fail(const NetGame& game, int status, const std::string& line) {
  std::fprintf(stderr, "vumo: %s\n", line.c_str());
  if (game.back_to_menus) game.back_to_menus(line);
  std::exit(status);
}

// This side's player stopped the net game before it began: the program ends.
[[noreturn]] void Stop(const std::string& line) {
  std::fprintf(stderr, "vumo: %s\n", line.c_str());
  std::exit(kNetLostStatus);
}

const char* EndTitle(int status) {
  return status == kNetOutOfStepStatus ? "Out of step" : status == kNetRefusedStatus ? "Net game refused" : "Net game over";
}

// The joining side's and a watcher's window before their machine is built (they need the
// host's start for it): the words on a picture of the window's own, the machine not yet
// there to be drawn on, so nothing of it differs from the host's. Headless, nothing.
class Connecting {
 public:
  Connecting(Host& window, const NetSettings& settings, const NetGame& game)
      : window_(window),
        game_(game),
        where_(settings.relay.empty() ? "on UDP port " + std::to_string(settings.port)
                                      : "through the relay at " + settings.relay + ":" + std::to_string(settings.relay_port)) {
    // The big letters take some 50 to the width of the picture.
    const std::string title = "Connecting to " + std::string(settings.relay.empty() ? "" : "room ") + settings.address;
    title_ = title.size() <= 50 ? title : "Connecting";
    to_ = title.size() <= 50 ? "" : "to " + settings.address + " ";
  }

  // Said again every 100 ms, the window's events read with it: true when the player closed
  // the window or pressed Ctrl+C.
  bool Stopped(bool connected) {
    if (Machine::BreakSignalled() || closed_) return true;
    if (!window_.real_clock() || Wall::now() - shown_ < std::chrono::milliseconds(100)) return false;
    shown_ = Wall::now();
    const std::string then = connected ? "the host is here: waiting for its start" : where_;
    closed_ = ShowStillNotice(window_, game_.draw_text, title_, to_ + then + ". " + kStopWords + " stops");
    return closed_ || Machine::BreakSignalled();
  }

  // The net game cannot begin: named in the window for a while, then as Fail.
  [[noreturn]] void Fail(int status, const std::string& why) {
    std::fprintf(stderr, "vumo: %s\n", why.c_str());
    if (window_.real_clock()) {
      const auto until = Wall::now() + kNoticeHold;
      while (Wall::now() < until && !closed_ && !Machine::BreakSignalled()) {
        closed_ = ShowStillNotice(window_, game_.draw_text, EndTitle(status), why);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // Closed meanwhile: this side's player ends the program.
    if (game_.back_to_menus && !closed_ && !Machine::BreakSignalled()) game_.back_to_menus(why);
    std::exit(status);
  }

 private:
  Host& window_;
  const NetGame& game_;
  std::string where_, title_, to_;
  Wall::time_point shown_ = Wall::now() - std::chrono::seconds(1);
  bool closed_ = false;
};

Message Refusal(net::Why why, const std::string& text) {
  Message m;
  m.kind = Kind::kRefuse;
  m.why = why;
  m.text = text.substr(0, net::kMaxTextBytes);
  return m;
}

}  // namespace

NetDelay NetInputDelay(uint32_t round_trip_ms, uint32_t variance_ms) {
  // An input must reach the other side within the delay: half the round trip, and its
  // variance for the jitter. A side that sends its word every batch slots promises the
  // slots up to the delay ahead, so the delay covers the travel and one batch.
  const uint32_t travel_ms = (round_trip_ms + variance_ms + 1) / 2;
  const uint32_t travel = (travel_ms * 400 + 999) / 1000;
  NetDelay d;
  const uint32_t least = std::clamp(travel + 1, kNetMinDelaySlots, kNetMaxDelaySlots);
  // The game sees a key at its next frame: a delay that ends anywhere in the same frame
  // costs the player the same, so the delay takes the whole of its last frame, and the
  // slots beyond the travel become the batch.
  const auto frames = static_cast<uint32_t>(std::ceil(least * kNetSlotMs / kNetFrameMs));
  const auto whole = static_cast<uint32_t>(frames * kNetFrameMs / kNetSlotMs);
  d.slots = std::clamp(whole, least, kNetMaxDelaySlots);
  d.batch = std::clamp(d.slots > travel ? d.slots - travel : 1u, 1u, kNetMaxBatchSlots);
  return d;
}

namespace {

// Why a net game could not begin: the status, the line, and whether this side's player
// stopped it.
struct Parting {
  int status = kNetLostStatus;
  std::string why;
  bool here = false;
};

// The two sides meet: the connection (the host waits up to kWaitForJoin for it, the join
// kConnectTimeoutMs), then both say who they are, and each checks the other's version and
// data files itself, so both name what differs (a refusal is sent here). stopped is asked
// between looks (the window's events are read there): true ends the meeting.
std::optional<Parting> Meet(Transport& link, const NetSettings& settings, const NetGame& game, net::Reader& reader,
                            const std::function<bool()>& stopped) {
  auto parting = [](int status, std::string why, bool here = false) {
    return std::optional<Parting>(Parting{status, std::move(why), here});
  };
  const std::string stop = "net game stopped before it began";
  const auto until = Wall::now() + (settings.host ? std::chrono::milliseconds(kWaitForJoin)
                                                   : std::chrono::milliseconds(net::kConnectTimeoutMs));
  std::vector<uint8_t> bytes;
again:
  while (!link.connected()) {
    if (stopped()) return parting(kNetLostStatus, stop, true);
    if (Wall::now() >= until)
      return parting(kNetLostStatus, settings.host ? "nobody joined in 30 minutes" : "no answer from " + settings.address);
    Transport::Event ev = link.Service(50, &bytes);
    if (ev == Transport::Event::kLost && (!settings.host || !link.lost_why().empty()))
      return parting(kNetLostStatus, LostWhy(link, "no answer from " + settings.address));
  }
  Message hello;
  hello.kind = Kind::kHello;
  hello.version = net::kProtocolVersion;
  hello.role = settings.host ? Role::kHost : settings.watch ? Role::kWatch : Role::kJoin;
  hello.files = HashFiles(game.data_files);
  link.Send(net::Encode(hello));
  link.Flush();
  const auto hello_until = Wall::now() + std::chrono::milliseconds(net::kConnectTimeoutMs);  // from this connection
  for (;;) {
    if (stopped()) return parting(kNetLostStatus, stop, true);
    if (Wall::now() >= hello_until) return parting(kNetLostStatus, "the other side did not say who it is within 5 s");
    Transport::Event ev = link.Service(50, &bytes);
    if (ev == Transport::Event::kLost)
      return parting(kNetLostStatus, LostWhy(link, "the other side went away before the game began"));
    if (ev != Transport::Event::kMessage) continue;
    if (settings.host && bytes.size() > 7 && bytes[0] == static_cast<uint8_t>(Kind::kHello) &&
        bytes[7] == static_cast<uint8_t>(Role::kWatch)) {
      // A watcher before the player: told to come back, and the host waits on.
      link.Send(net::Encode(Refusal(net::Why::kBusy, "the game has not begun: watch once the other player has come")));
      link.Close(kLingerMs);
      std::fprintf(stderr, "vumo: turned away a watcher who came before the other player\n");
      reader = net::Reader(Role::kJoin, kCheckSlots);
      goto again;
    }
    Message msg;
    std::string error;
    if (!reader.Read(bytes.data(), bytes.size(), &msg, &error)) {
      link.Send(net::Encode(Refusal(net::Why::kBadMessage, error)));
      link.Close(kLingerMs);
      return parting(kNetRefusedStatus, "the other side sent a bad message (" + error + ")");
    }
    if (msg.kind == Kind::kRefuse) return parting(kNetRefusedStatus, "the other side refused the game: " + msg.text);
    if (msg.kind != Kind::kHello) continue;
    std::string why;
    net::Why code = net::Why::kVersion;
    if (msg.version != net::kProtocolVersion) {
      why = "the other side speaks net game version " + std::to_string(msg.version) + ", this one version " +
            std::to_string(net::kProtocolVersion);
    } else if (!(why = FileDifference(hello.files, msg.files)).empty()) {
      code = net::Why::kFiles;
      why = "the data files differ: " + why;
    }
    if (!why.empty()) {
      link.Send(net::Encode(Refusal(code, why)));
      link.Close(kLingerMs);
      return parting(kNetRefusedStatus, why);
    }
    break;
  }
  std::fprintf(stderr, settings.watch ? "vumo: the host lets this side watch\n" : "vumo: the other player is here\n");
  return std::nullopt;
}

class NetHost final : public Host, public InputTap {
 public:
  NetHost(std::unique_ptr<Host> inner, const NetSettings& settings, const NetGame& game, std::unique_ptr<Transport> link,
          net::Reader reader)
      : inner_(std::move(inner)), settings_(settings), game_(game), link_(std::move(link)), reader_(std::move(reader)) {
    me_ = settings.host ? 0 : settings.watch ? kWatcher : 1;
    met_ = me_ != 0;  // the others met the host before their machine was built
    virtual_ = !inner_->real_clock();
    if (me_ == 0) own_files_ = HashFiles(game_.data_files);
    catching_up_ = me_ == kWatcher && !virtual_;
    if (virtual_) {
      delay_ = kVirtualDelay;
      batch_ = kVirtualBatch;
    } else {
      Adapt();
    }
  }

  void Configure(MachineConfig& config) override {
    inner_->Configure(config);
    if (me_ == 0) {
      Message start;
      start.kind = Kind::kStart;
      start.bios_ticks = config.bios_ticks;
      start.sb_port = static_cast<uint16_t>(config.sb_port < 0 ? 0 : config.sb_port);
      start.has_settings = ReadRegular(game_.settings_file, net::kMaxSettingsBytes, &start.settings);
      if (!start.has_settings) start.settings.clear();
      start_ = start;  // sent when the other player has come, and to the watchers
      awaiting_ = true;
    } else {
      Message start = Await(Kind::kStart, "the host's start");
      config.bios_ticks = start.bios_ticks;
      config.sb_port = start.sb_port == 0 ? SoundBlaster::kNoCard : start.sb_port;
      if (game_.use_settings) game_.use_settings(start.has_settings ? &start.settings : nullptr);
    }
    if (config.record_path.empty()) {
      // Every net game is kept: by default beside the game, named by its date.
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char name[64];
      std::strftime(name, sizeof name, "vumo-net-%Y%m%d-%H%M%S.rec", &local);
      config.record_path = name;
      dated_record_ = name;
    }
    record_path_ = config.record_path;
    if (met_) SayStarted();
  }

  void SayStarted() const {
    if (me_ == kWatcher)
      std::fprintf(stderr, "vumo: watching the net game, the recording goes to %s\n", record_path_.c_str());
    else
      std::fprintf(stderr, "vumo: net game started: this side is player %d, the recording goes to %s\n", me_ + 1,
                   record_path_.c_str());
  }

  bool real_clock() const override { return inner_->real_clock(); }
  void VideoMode(Machine& m, int mode) override { inner_->VideoMode(m, mode); }
  // A watcher catching up with the game sleeps not, until it has, and instead of the game's
  // picture its window says so, every 100 ms (its events read meanwhile: a close goes to
  // the machine as a break, at the next Poll).
  void Present(Machine& m) override {
    if (!catching_up_) return inner_->Present(m);
    if (Wall::now() - caught_up_shown_ < std::chrono::milliseconds(100)) return;
    caught_up_shown_ = Wall::now();
    ShowStillNotice(*inner_, game_.draw_text, "Catching up", "with the net game, at frame " + FrameOf(applied_through_));
  }
  bool wants_audio() const override { return inner_->wants_audio(); }
  void Audio(Machine& m) override {
    if (!catching_up_) inner_->Audio(m);
  }
  Cycles NextInput(const Machine&) const override {
    // Live input only: a Halt never stops for the net, so a replay of the recording takes
    // the same Halts.
    return std::numeric_limits<Cycles>::max();
  }
  void WaitUntil(Machine& m, Cycles t) override {
    if (!catching_up_) inner_->WaitUntil(m, t);
  }

  void Poll(Machine& m) override {
    m.set_input_tap(ended_ ? nullptr : this);
    inner_->Poll(m);
    if (!ended_) Step(m);
  }

  void Exiting(Machine& m) override {
    if (!ended_) {
      ended_ = true;
      SendInputs(true);
      Message bye;
      bye.kind = Kind::kBye;
      bye.bye = net::ByeWhy::kEnded;
      bye.halt = m.halts();
      Send(bye);
      ByeToWatchers(net::ByeWhy::kEnded, m.halts());
    }
    link_->Close(kLingerMs);
    if (!met_ && !dated_record_.empty()) unlink(dated_record_.c_str());  // no game, nothing to keep
    if (!virtual_ && me_ != kWatcher && met_) {
      const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(longest_wait_).count();
      const double seconds = std::chrono::duration<double>(Wall::now() - began_).count();
      auto frames = [](uint32_t slots) { return static_cast<int>(std::ceil(slots * kNetSlotMs / kNetFrameMs)); };
      std::fprintf(stderr,
                   "vumo: net game: %llu checks of the state alike, input delay %.1f to %.1f ms (%d to %d frames), "
                   "%llu waits over 100 ms (the longest %lld ms, at frame %s), %.0f inputs messages a second; "
                   "the start waited %lld ms for the other side\n",
                   static_cast<unsigned long long>(checks_), min_delay_ * kNetSlotMs, max_delay_ * kNetSlotMs,
                   frames(min_delay_), frames(max_delay_), static_cast<unsigned long long>(long_waits_),
                   static_cast<long long>(longest), FrameOf(longest_at_).c_str(),
                   seconds > 0 ? inputs_sent_ / seconds : 0.0,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(start_wait_).count()));
    }
    if (peer_broke_) std::fprintf(stderr, "vumo: %s\n", end_why_.c_str());
    inner_->Exiting(m);
    if (game_.at_end) game_.at_end();
    if (back_ && game_.back_to_menus) {
      link_.reset();  // the port is free again before the game starts anew
      game_.back_to_menus(end_why_);
    }
  }

  int ExitOverride() const override { return exit_status_ >= 0 ? exit_status_ : inner_->ExitOverride(); }

  void Tap(Machine& m, const RecordedInput& e) override {
    if (ended_) return;
    if (me_ == kWatcher) {
      // A watcher's keys play nothing; Ctrl+C or a closed window stops watching.
      if (e.kind == RecordedInput::Kind::kBreak) End(m, 0, "stopped watching the net game", net::ByeWhy::kLeft, true);
      return;
    }
    net::NetInput in;
    in.kind = static_cast<uint8_t>(e.kind);
    in.value = e.key;
    if (e.kind == RecordedInput::Kind::kConsole) in.value = static_cast<uint16_t>(e.ascii | e.scan << 8);
    if (e.kind == RecordedInput::Kind::kKeyDown || e.kind == RecordedInput::Kind::kKeyUp) {
      in.value = Steer(m, e);
      if (in.value == 0) return;
    }
    if (e.kind == RecordedInput::Kind::kBreak) local_break_ = true;
    if (e.kind == RecordedInput::Kind::kReleaseAll) {
      // This side lets go of its own keys only: the other player's stay held.
      held_map_.clear();
      for (KeyCode k : held_) pending_.push_back(net::NetInput{static_cast<uint8_t>(RecordedInput::Kind::kKeyUp), k});
      held_.clear();
      return;
    }
    if (e.kind == RecordedInput::Kind::kKeyDown) held_.insert(in.value);
    if (e.kind == RecordedInput::Kind::kKeyUp) held_.erase(in.value);
    pending_.push_back(in);
  }

 private:
  using Slot = net::InputGroup;
  using Parts = std::array<uint64_t, net::kHashParts>;

  // Each player steers their own paddle with their own keys. In a match, on the joining
  // side the player's usual keys (the left player's of the key profile, as the bindings
  // give them) steer the right paddle, as the cursor keys do; on the host the right
  // player's keys steer nothing (0: the key is not sent). What a key went down as, it goes
  // up as.
  uint16_t Steer(Machine& m, const RecordedInput& e) {
    if (e.kind == RecordedInput::Kind::kKeyUp) {
      auto it = held_map_.find(e.key);
      if (it == held_map_.end()) return e.key;
      KeyCode k = it->second;
      held_map_.erase(it);
      return k;
    }
    KeyCode k = e.key;
    int player = 0;
    PlayerControl control{};
    if (m.vector(Pic::kVectorBase + 1) != &BiosKeyboardHandler && FindPlayerKey(e.key, &player, &control)) {
      if (me_ == 1 && player == 0) k = PlayerKey(1, control);
      if (me_ == 0 && player == 1) k = 0;
    }
    held_map_[e.key] = k;
    return k;
  }

  void Send(const Message& msg) { link_->Send(net::Encode(msg)); }

  // The first message of a kind, before anything else of the game's; the others are refused.
  Message Await(Kind kind, const char* what) {
    const auto until = Wall::now() + std::chrono::milliseconds(net::kConnectTimeoutMs);
    std::vector<uint8_t> bytes;
    while (Wall::now() < until) {
      if (connecting_.Stopped(true)) Stop("net game stopped before it began");
      Transport::Event ev = link_->Service(50, &bytes);
      if (ev == Transport::Event::kLost)
        connecting_.Fail(kNetLostStatus, LostWhy(*link_, std::string("the connection was lost while waiting for ") + what));
      if (ev != Transport::Event::kMessage) continue;
      Message msg;
      std::string error;
      if (!reader_.Read(bytes.data(), bytes.size(), &msg, &error)) {
        Send(Refusal(net::Why::kBadMessage, error));
        link_->Close(kLingerMs);
        connecting_.Fail(kNetRefusedStatus, "the other side sent a bad message (" + error + ")");
      }
      if (msg.kind == Kind::kRefuse) connecting_.Fail(kNetRefusedStatus, "the other side refused the game: " + msg.text);
      if (msg.kind == kind) return msg;
    }
    connecting_.Fail(kNetLostStatus, std::string("the other side sent nothing for 5 s while waiting for ") + what);
  }

  // One Poll's work: take what arrived, close this side's slots, wait for the other side's,
  // check the state, and give the machine the inputs of every slot up to the present.
  void Step(Machine& m) {
    if (awaiting_ && !MeetHere(m)) return;
    const uint64_t cur = m.clock.now() / kSlotCycles;
    if (cur != last_received_) {
      // Once a slot: the Polls come some ten times as often, and each look costs a system call.
      last_received_ = cur;
      Receive(m, 0);
      if (ended_) return;
    }
    if (cur >= kForever - kNetMaxDelaySlots - 1) return End(m, kNetLostStatus, "the net game ran out of slots", net::ByeWhy::kLeft);
    const auto slot = static_cast<uint32_t>(cur);
    if (me_ != kWatcher && !lead_.AtPoll(slot))
      return End(m, kNetRefusedStatus, "the other side ran ahead of this one's slots", net::ByeWhy::kLeft);
    if (me_ == kWatcher) {
      if (catching_up_ && !Known(slot + kWatchLeadSlots)) {
        // The present: from here the game is followed at its own pace, a little behind.
        catching_up_ = false;
        m.clock.Rebase(kWatchLead);
        std::fprintf(stderr, "vumo: caught up with the net game at frame %s\n", FrameOf(slot).c_str());
      }
      if (!Known(slot) && !Wait(m, slot)) return;
      Apply(m, slot);
    } else {
      if (!virtual_ && slot >= next_adapt_) {
        next_adapt_ = slot + kAdaptSlots;
        Adapt();
      }
      Close(slot, false);
      if (!Known(slot) && !Wait(m, slot)) return;
      CheckState(m, slot);
      if (ended_) return;
      Apply(m, slot);
      if (me_ == 0) ServeWatchers(false);
    }
    if (peer_end_halt_ && m.halts() > *peer_end_halt_ + 1)
      End(m, kNetOutOfStepStatus, "the other side's game ended at halt " + std::to_string(*peer_end_halt_) +
                                      " and this one went on past it: the two went out of step",
          net::ByeWhy::kOutOfStep);
  }

  // The host's machine waits at its first Poll for the other player, saying so in the
  // window over the game's picture, then the two meet and the host sends its start.
  bool MeetHere(Machine& m) {
    awaiting_ = false;
    auto last_pump = Wall::now() - std::chrono::seconds(1);
    const std::string port = std::to_string(settings_.port);
    const std::optional<Parting> failed = Meet(*link_, settings_, game_, reader_, [&] {
      if (Wall::now() - last_pump >= std::chrono::milliseconds(100)) {
        last_pump = Wall::now();
        inner_->WaitUntil(m, m.clock.now());  // the window's events: a close or Ctrl+C stops it
        inner_->Poll(m);
        const std::string room = link_->room();  // through a relay: its code, large
        if (link_->connected() || room.empty())
          Notice(m, link_->connected() ? "The other player is here" : "Waiting for the other player",
                 link_->connected() ? "" : "on UDP port " + port + ". " + kStopWords + " ends the wait");
        else
          Notice(m, "Room code " + room, "Waiting for the other player: JOIN " + room + " in the page, or vumo --join " +
                                             room + " --relay " + settings_.relay + ":" + std::to_string(settings_.relay_port) +
                                             ". " + kStopWords + " ends the wait");
      }
      return local_break_ || Machine::BreakSignalled();
    });
    if (failed) {
      bye_sent_ = true;  // nothing of the game to say goodbye to: a refusal, if any, went
      End(m, failed->status, failed->why, net::ByeWhy::kLeft, failed->here);
      return false;
    }
    met_ = true;
    SayStarted();
    Send(start_);
    link_->Flush();
    // The wait is not the game's: the machine paces afresh from here, as the other one,
    // which starts now, does (it would run the wait's time off in a burst, a delay ahead).
    m.clock.Rebase(0);
    return true;
  }

  // The delay and the batch follow the link's round trip.
  void Adapt() {
    const NetDelay d = NetInputDelay(link_->round_trip_ms(), link_->round_trip_variance_ms());
    delay_ = d.slots;
    batch_ = d.batch;
    min_delay_ = std::min(min_delay_, delay_);
    max_delay_ = std::max(max_delay_, delay_);
  }

  bool Known(uint32_t slot) const { return peer_any_ && peer_through_ >= slot; }

  // This side's slots up to the present one and the delay are closed and sent: now when
  // forced or when there is input, else in batches.
  void Close(uint32_t slot, bool force) {
    if (me_ == kWatcher) return;
    uint32_t target = slot + delay_;
    if (sent_any_ && target <= sent_through_) return;
    if (sent_any_ && !force && pending_.empty() && target - sent_through_ < batch_) return;
    if (!pending_.empty()) {
      size_t n = std::min(pending_.size(), net::kMaxInputs);
      Slot g{target, std::vector<net::NetInput>(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n))};
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
      queue_[me_].push_back(g);
      unacked_.push_back(std::move(g));
    }
    sent_any_ = true;
    sent_through_ = target;
    SendInputs(false);
  }

  // How far this side is complete, with every slot of input the other side has not said it
  // has: on the unreliable channel as the game goes (a lost one is made good by the next),
  // reliably before a goodbye.
  void SendInputs(bool reliable) {
    if (!sent_any_ || me_ == kWatcher) return;
    Message msg;
    msg.kind = Kind::kInputs;
    msg.slot = sent_through_;
    msg.ack = peer_any_ ? std::min(peer_through_, kForever - 1) : 0;
    for (const Slot& g : unacked_) {
      if (msg.groups.size() == net::kMaxGroups) {
        msg.slot = g.slot - 1;  // complete only up to the first slot left out
        break;
      }
      msg.groups.push_back(g);
    }
    link_->Send(net::Encode(msg), reliable);
    link_->Flush();
    ++inputs_sent_;
  }

  // The gate: waits for the other side's inputs up to slot, taking this side's own input
  // meanwhile; false when the game ended instead.
  bool Wait(Machine& m, uint32_t slot) {
    // Headless, a side that waits says how far it is at once (the two step as fast as they
    // can); on the real clock its batches come in time by themselves, and the resends below
    // make good what was lost.
    Close(slot, virtual_);
    const auto since = Wall::now();
    bool told = false;
    auto last_pump = since, last_send = since;
    while (!ended_ && !Known(slot)) {
      Receive(m, 1);
      if (ended_ || Known(slot)) break;
      auto now = Wall::now();
      if (now - last_send >= kResendEvery) {
        // Both sides may be waiting on a message that was lost: what is not acknowledged goes again.
        last_send = now;
        SendInputs(false);
      }
      // A break waits for its own slot like any input; only a wait that lasts ends at it.
      if ((local_break_ || Machine::BreakSignalled()) && now - since >= kStallNotice)
        return End(m, kNetLostStatus, "net game left while waiting for the other side", net::ByeWhy::kLeft, true),
               false;
      if (now - since >= kSilence)
        return End(m, kNetLostStatus, "the other side sent nothing for 5 s: the net game is over", net::ByeWhy::kLeft),
               false;
      if (!told && now - since >= kStallNotice) {
        told = true;
        std::fprintf(stderr, "vumo: waiting for the other side...\n");
        Notice(m, "Waiting for the other player", std::string(kStopWords) + " ends the net game");
      }
      if (now - last_pump >= std::chrono::milliseconds(10)) {
        // The window's events go on being read: a closed window or Ctrl+C ends the wait.
        last_pump = now;
        inner_->WaitUntil(m, m.clock.now());
        inner_->Poll(m);
        Close(slot, virtual_);
      }
    }
    if (ended_) return false;
    const auto waited = Wall::now() - since;
    if (!applied_any_) {
      // Before the first slot the other machine is still starting: the start's wait, not the game's.
      start_wait_ += waited;
      return true;
    }
    if (waited > longest_wait_) {
      longest_wait_ = waited;
      longest_at_ = slot;
    }
    if (waited > std::chrono::milliseconds(100)) ++long_waits_;
    return true;
  }

  // Messages from the other side, waiting up to timeout_ms for the first.
  void Receive(Machine& m, int timeout_ms) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256 && !ended_; ++i) {
      Transport::Event ev = link_->Service(i == 0 ? timeout_ms : 0, &bytes);
      if (ev == Transport::Event::kNone) return;
      if (ev == Transport::Event::kLost) {
        if (peer_end_halt_) return;  // it said goodbye first
        return End(m, kNetLostStatus, LostWhy(*link_, "the connection to the other side was lost"), net::ByeWhy::kLeft);
      }
      if (ev != Transport::Event::kMessage || peer_bye_) continue;  // unreliable ones may trail the bye
      Message msg;
      std::string error;
      if (!reader_.Read(bytes.data(), bytes.size(), &msg, &error))
        return End(m, kNetRefusedStatus, "the other side sent a bad message (" + error + "): the net game is over",
                   net::ByeWhy::kLeft);
      Take(m, msg);
    }
  }

  void Take(Machine& m, const Message& msg) {
    switch (msg.kind) {
      case Kind::kInputs:
        if (sent_any_ && msg.ack > sent_through_)
          return End(m, kNetRefusedStatus, "the other side acknowledged inputs never sent", net::ByeWhy::kLeft);
        // How far it may be ahead of this side's slots is judged at this side's next Poll.
        if (!peer_any_ || msg.slot > peer_through_) lead_.Claimed(sent_any_, sent_through_, msg.slot);
        {
          // A side that waits for this one says the same again every kResendEvery, some 250
          // times in the longest wait: thousands in a row are a flood.
          const bool news = !peer_any_ || msg.slot > peer_through_ || (!unacked_.empty() && unacked_.front().slot <= msg.ack);
          idle_in_row_ = news ? 0 : idle_in_row_ + 1;
          if (idle_in_row_ > kFloodMessages)
            return End(m, kNetRefusedStatus, "the other side flooded this one with messages: the net game is over",
                       net::ByeWhy::kLeft);
        }
        while (!unacked_.empty() && unacked_.front().slot <= msg.ack) unacked_.pop_front();
        // The slots past what this side has are new; those before it came already.
        for (const Slot& g : msg.groups)
          if (!peer_any_ || g.slot > peer_through_) queue_[1 - me_].push_back(g);
        if (queue_[1 - me_].size() > kMaxSlotsQueued)
          return End(m, kNetRefusedStatus, "the other side sent too many inputs ahead", net::ByeWhy::kLeft);
        if (!peer_any_ || msg.slot > peer_through_) peer_through_ = msg.slot;
        peer_any_ = true;
        break;
      case Kind::kHash: {
        if (msg.slot <= checked_through_ && checked_any_) break;
        Parts p;
        std::copy(std::begin(msg.parts), std::end(msg.parts), p.begin());
        peer_hashes_[msg.slot] = p;
        if (peer_hashes_.size() > kMaxHashesKept)
          return End(m, kNetRefusedStatus, "the other side ran too far ahead of its checks", net::ByeWhy::kLeft);
        Compare(m, msg.slot);
        break;
      }
      case Kind::kPlayed:
        // The host's log, in order: each group goes to its side's queue.
        for (const Slot& g : msg.groups) queue_[g.side].push_back(g);
        if (queue_[0].size() + queue_[1].size() > kMaxLogGroups)
          return End(m, kNetRefusedStatus, "the host sent more than a game's inputs", net::ByeWhy::kLeft);
        peer_any_ = true;
        peer_through_ = msg.slot;
        break;
      case Kind::kBye:
        peer_bye_ = true;
        if (msg.bye == net::ByeWhy::kEnded) {
          // Nothing more comes from it: its slots are empty from here on.
          peer_end_halt_ = msg.halt;
          peer_any_ = true;
          peer_through_ = kForever;
        } else if (msg.bye == net::ByeWhy::kOutOfStep) {
          End(m, kNetOutOfStepStatus, "the other side found the game out of step at frame " + FrameOf(msg.slot) + ": " +
                                          PartNames(msg.what) + " differ",
              net::ByeWhy::kOutOfStep);
        } else {
          End(m, kNetLostStatus, me_ == kWatcher ? "the net game ended before its end" : "the other player left the net game",
              net::ByeWhy::kLeft);
        }
        break;
      default:
        End(m, kNetRefusedStatus, "the other side sent a message out of place", net::ByeWhy::kLeft);
        break;
    }
  }

  static std::string FrameOf(uint32_t slot) {
    return std::to_string(Vga::FrameAt(static_cast<Cycles>(slot) * kSlotCycles));
  }
  static std::string PartNames(unsigned what) {
    std::string s;
    for (int i = 0; i < net::kHashParts; ++i) {
      if (!(what & (1u << i))) continue;
      if (!s.empty()) s += ", ";
      s += kPartNames[i];
    }
    return s.empty() ? "nothing" : s;
  }

  // The state as it stands at this Poll, hashed for each check slot it reaches.
  void CheckState(Machine& m, uint32_t slot) {
    uint32_t first = applied_any_ ? applied_through_ + 1 : 0;
    if (slot < first) return;
    uint32_t c = slot / kCheckSlots * kCheckSlots;
    if (c < first) return;
    Parts p;
    p[net::kPicture] = Fnv(kFnvStart, video_memory, sizeof video_memory);
    uint64_t pal = Fnv(kFnvStart, m.vga.dac().data(), m.vga.dac().size() * sizeof m.vga.dac()[0]);
    uint8_t mask = m.vga.pel_mask();
    p[net::kPalette] = Fnv(pal, &mask, 1);
    uint64_t k = kFnvStart;
    for (int slot = 0; slot < kKeySlots; ++slot) {
      uint8_t held = m.kbc.Held(SlotKey(slot)) ? 1 : 0;
      k = Fnv(k, &held, 1);
    }
    p[net::kKeyboard] = k;
    uint64_t when[2] = {m.halts(), m.clock.now()};
    p[net::kTime] = Fnv(kFnvStart, when, sizeof when);
    // Each check slot this Poll reached, in rising order (the other side reads them so).
    for (uint32_t s = first % kCheckSlots ? (first / kCheckSlots + 1) * kCheckSlots : first; s <= c; s += kCheckSlots) {
      Message msg;
      msg.kind = Kind::kHash;
      msg.slot = s;
      std::copy(p.begin(), p.end(), msg.parts);
      Send(msg);
      own_hashes_[s] = p;
      Compare(m, s);
      if (ended_) break;
    }
    while (own_hashes_.size() > kMaxHashesKept) own_hashes_.erase(own_hashes_.begin());
  }

  void Compare(Machine& m, uint32_t slot) {
    auto mine = own_hashes_.find(slot);
    auto theirs = peer_hashes_.find(slot);
    if (mine == own_hashes_.end() || theirs == peer_hashes_.end()) return;
    unsigned what = 0;
    for (int i = 0; i < net::kHashParts; ++i)
      if (mine->second[static_cast<size_t>(i)] != theirs->second[static_cast<size_t>(i)]) what |= 1u << i;
    own_hashes_.erase(mine);
    peer_hashes_.erase(theirs);
    checked_any_ = true;
    checked_through_ = std::max(checked_through_, slot);
    ++checks_;
    if (what) {
      Message bye;
      bye.kind = Kind::kBye;
      bye.bye = net::ByeWhy::kOutOfStep;
      bye.slot = slot;
      bye.what = static_cast<uint8_t>(what);
      bye.halt = m.halts();
      Send(bye);
      bye_sent_ = true;
      End(m, kNetOutOfStepStatus, "the game went out of step with the other side at frame " + FrameOf(slot) + ": " +
                                      PartNames(what) + " differ",
          net::ByeWhy::kOutOfStep);
    }
  }

  // Every slot up to the present one: the host's inputs of a slot, then the joining side's.
  void Apply(Machine& m, uint32_t slot) {
    for (;;) {
      int side = -1;
      for (int s = 0; s < 2; ++s) {
        if (queue_[s].empty() || queue_[s].front().slot > slot) continue;
        if (side < 0 || queue_[s].front().slot < queue_[side].front().slot) side = s;
      }
      if (side < 0) break;
      for (const net::NetInput& in : queue_[side].front().inputs) Inject(m, in, side != me_);
      if (me_ == 0) {
        // Kept for the watchers: the whole game's inputs, as they were taken.
        if (log_.size() < kMaxLogGroups) {
          log_.push_back(std::move(queue_[side].front()));
          log_.back().side = static_cast<uint8_t>(side);
        } else {
          log_full_ = true;
        }
      }
      queue_[side].pop_front();
    }
    applied_any_ = true;
    applied_through_ = slot;
  }

  void Inject(Machine& m, const net::NetInput& in, bool theirs) {
    RecordedInput e;
    e.kind = static_cast<RecordedInput::Kind>(in.kind);
    e.key = in.value;
    e.ascii = static_cast<uint8_t>(in.value & 0xFF);
    e.scan = static_cast<uint8_t>(in.value >> 8);
    if (theirs && settings_.flip_test && !flipped_ && e.kind == RecordedInput::Kind::kKeyDown) {
      flipped_ = true;  // the test switch: this side takes the other's key-down as a key-up
      e.kind = RecordedInput::Kind::kKeyUp;
    }
    if (theirs && e.kind == RecordedInput::Kind::kBreak) {
      peer_broke_ = true;
      back_ = true;
      end_why_ = me_ == kWatcher ? "the players ended the net game" : "the other player ended the game";
      Notice(m, end_why_, "");
      Hold(m);
    }
    m.TakeInput(e);
  }

  // A notice in the window over the game's picture, in the game's text: the picture is
  // drawn on for the window and given back at once, so the machine's state is untouched
  // (the text takes the palette's brightest entry on its darkest, as they stand).
  void Notice(Machine& m, const std::string& title, const std::string& hint) {
    if (real_clock()) ShowNotice(m, *inner_, game_.draw_text, title, hint);
  }

  // The last notice stays up a moment, the window's events read meanwhile.
  void Hold(Machine& m) {
    if (!game_.draw_text || m.vga.mode() != 0x13 || !real_clock()) return;
    const auto until = Wall::now() + kNoticeHold;
    while (Wall::now() < until && !Machine::BreakSignalled()) {
      inner_->WaitUntil(m, m.clock.now());  // the machine is behind: this only reads the events
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The net game ends here, named: the other side is told, the machine ends the program
  // through its break (the recording gets the break and its end line), and with the status.
  void End(Machine& m, int status, const std::string& why, net::ByeWhy bye_why, bool here = false) {
    if (ended_) return;
    ended_ = true;
    exit_status_ = status;
    back_ = !here;  // this side's player ended it: the program ends; else back to the menus
    end_why_ = why;
    std::fprintf(stderr, "vumo: %s\n", why.c_str());
    Notice(m, EndTitle(status), why);
    ByeToWatchers(bye_why, m.halts());
    if (!bye_sent_ && !peer_bye_) {
      SendInputs(true);
      Message bye;
      bye.kind = Kind::kBye;
      bye.bye = bye_why;
      bye.halt = m.halts();
      Send(bye);
      bye_sent_ = true;
    }
    link_->Flush();
    Hold(m);
    m.set_input_tap(nullptr);
    RecordedInput e;
    e.kind = RecordedInput::Kind::kBreak;
    m.TakeInput(e);
  }

  // ---- The host's watchers ----

  struct Watcher {
    uint32_t id = 0;
    net::Reader reader{Role::kWatch, kCheckSlots};
    bool fed = false;         // said who it is, alike: it is sent the game
    size_t next = 0;          // the first of the log not yet sent it
    uint32_t through = 0;     // how far it was told the game is complete
    Wall::time_point came = Wall::now();
  };

  // Newcomers said who they are, what the log holds sent on, and how far the game is
  // complete: at least once a batch, and at once when the game ends.
  void ServeWatchers(bool now) {
    Transport::GuestEvent e;
    while (link_->NextGuestEvent(&e)) {
      auto it = std::find_if(watchers_.begin(), watchers_.end(), [&](const Watcher& w) { return w.id == e.guest; });
      if (e.kind == Transport::GuestEvent::Kind::kCame) {
        if (it == watchers_.end() && watchers_.size() < net::kMaxGuests) {
          Watcher w;
          w.id = e.guest;
          watchers_.push_back(std::move(w));
        } else if (it == watchers_.end()) {
          link_->DropGuest(e.guest, 0);
        }
        continue;
      }
      if (it == watchers_.end()) continue;
      if (e.kind == Transport::GuestEvent::Kind::kLost) {
        watchers_.erase(it);
        continue;
      }
      Message msg;
      std::string error;
      const bool player = e.message.size() > 7 && e.message[0] == static_cast<uint8_t>(Kind::kHello) &&
                          e.message[7] == static_cast<uint8_t>(Role::kJoin);
      if (!it->reader.Read(e.message.data(), e.message.size(), &msg, &error) || msg.kind == Kind::kRefuse) {
        TurnAway(it, net::Why::kBusy,
                 player ? "this game has its two players already: vumo --watch follows it" : "a bad message (" + error + ")");
        continue;
      }
      if (msg.kind == Kind::kBye) {
        link_->DropGuest(it->id, 0);
        watchers_.erase(it);
        continue;
      }
      if (msg.kind != Kind::kHello || it->fed) continue;
      std::string why;
      if (msg.version != net::kProtocolVersion) {
        why = "the other side speaks net game version " + std::to_string(msg.version) + ", this one version " +
              std::to_string(net::kProtocolVersion);
      } else if (!(why = FileDifference(own_files_, msg.files)).empty()) {
        why = "the data files differ: " + why;
      } else if (log_full_) {
        why = "this game is too long to watch from its start";
      }
      if (!why.empty()) {
        TurnAway(it, msg.version != net::kProtocolVersion ? net::Why::kVersion : net::Why::kFiles, why);
        continue;
      }
      Message hello;
      hello.kind = Kind::kHello;
      hello.version = net::kProtocolVersion;
      hello.role = Role::kHost;
      hello.files = own_files_;
      link_->SendToGuest(it->id, net::Encode(hello));
      link_->SendToGuest(it->id, net::Encode(start_));
      it->fed = true;
      std::fprintf(stderr, "vumo: a watcher came at frame %s\n", FrameOf(applied_through_).c_str());
    }
    // One that does not say who it is within the time-out is let go (it holds a place).
    for (auto it = watchers_.begin(); it != watchers_.end();) {
      if (!it->fed && Wall::now() - it->came > std::chrono::milliseconds(net::kConnectTimeoutMs)) {
        link_->DropGuest(it->id, 0);
        it = watchers_.erase(it);
      } else {
        ++it;
      }
    }
    const uint32_t batch = virtual_ ? kVirtualWatchBatch : kWatchBatch;
    for (Watcher& w : watchers_) {
      if (!w.fed || !applied_any_) continue;
      while (w.next < log_.size() || (applied_through_ > w.through && (now || applied_through_ - w.through >= batch))) {
        Message played;
        played.kind = Kind::kPlayed;
        while (w.next < log_.size() && played.groups.size() < net::kMaxGroups) played.groups.push_back(log_[w.next++]);
        if (w.next < log_.size() && log_[w.next].slot == played.groups.back().slot) {
          // A slot's two sides go together: the message is complete up to the slot before.
          played.groups.pop_back();
          --w.next;
        }
        // Complete up to the next slot of the log not sent yet, or the present.
        played.slot = w.next < log_.size() ? log_[w.next].slot - 1 : applied_through_;
        w.through = played.slot;
        link_->SendToGuest(w.id, net::Encode(played));
      }
    }
    link_->Flush();
  }

  void TurnAway(std::vector<Watcher>::iterator it, net::Why why, const std::string& text) {
    link_->SendToGuest(it->id, net::Encode(Refusal(why, text)));
    link_->DropGuest(it->id, kLingerMs);
    std::fprintf(stderr, "vumo: turned away a newcomer: %s\n", text.c_str());
    watchers_.erase(it);
  }

  // The game ended here: the watchers get what was played to the end, and why.
  void ByeToWatchers(net::ByeWhy why, uint64_t halt) {
    if (me_ != 0 || watchers_.empty()) return;
    ServeWatchers(true);
    Message bye;
    bye.kind = Kind::kBye;
    bye.bye = why;
    bye.halt = halt;
    for (const Watcher& w : watchers_) {
      if (!w.fed) continue;
      link_->SendToGuest(w.id, net::Encode(bye));
      link_->DropGuest(w.id, kLingerMs);
    }
    watchers_.clear();
    link_->Flush();
  }

  static constexpr int kWatcher = 2;                 // me_ of a watcher
  static constexpr uint32_t kWatchLeadSlots = kWatchLead / kSlotCycles;

  std::unique_ptr<Host> inner_;
  NetSettings settings_;
  NetGame game_;
  Connecting connecting_{*inner_, settings_, game_};  // the window before the machine is built
  std::unique_ptr<Transport> link_;  // the lockstep knows the connection only as this
  net::Reader reader_;
  int me_ = 0;                     // 0: the host, player 1; 1: the joining side, player 2
  bool virtual_ = false;           // headless: stepped by the gate alone
  uint32_t delay_ = kNetMinDelaySlots, batch_ = 1, next_adapt_ = 0;
  std::vector<net::NetInput> pending_;   // this side's input not yet in a slot
  std::map<KeyCode, KeyCode> held_map_;  // what each held key went down as
  std::set<KeyCode> held_;               // the keys this side has sent down and not up
  std::deque<Slot> queue_[2];            // each side's slots with input, not yet applied
  std::deque<Slot> unacked_;             // this side's, not yet acknowledged by the other
  bool sent_any_ = false, peer_any_ = false, applied_any_ = false, checked_any_ = false;
  uint32_t sent_through_ = 0, peer_through_ = 0, applied_through_ = 0, checked_through_ = 0;
  net::PeerLead lead_{std::max(kNetMaxDelaySlots, kVirtualDelay)};  // the other side's claims, judged at Polls
  std::map<uint32_t, Parts> own_hashes_, peer_hashes_;
  uint64_t last_received_ = ~0ull;         // the slot of the last look for messages
  uint32_t idle_in_row_ = 0;               // the other side's inputs messages that said nothing new
  uint64_t checks_ = 0;                   // checks of the state found alike
  uint32_t min_delay_ = kNetMaxDelaySlots, max_delay_ = 0;
  uint64_t inputs_sent_ = 0;               // inputs messages, and since when
  Wall::time_point began_ = Wall::now();
  Wall::duration longest_wait_{};         // at the gate, once the game began, and at which slot
  uint32_t longest_at_ = 0;
  Wall::duration start_wait_{};           // at the gate before the first slot
  uint64_t long_waits_ = 0;               // over 100 ms
  std::optional<uint64_t> peer_end_halt_;  // the other side's game ended there
  bool ended_ = false, bye_sent_ = false, peer_bye_ = false, peer_broke_ = false;
  bool local_break_ = false, flipped_ = false;
  bool back_ = false;                      // ended by the other side or the connection
  bool catching_up_ = false;               // a watcher on the real clock, not yet at the present
  Wall::time_point caught_up_shown_{};     // when its window last said so
  bool awaiting_ = false;                  // the host: the other player has not come yet
  bool met_ = false;                       // the two sides met: there is a net game
  std::string dated_record_;               // the recording's name when this side chose it
  std::string record_path_;
  std::vector<net::FileHash> own_files_;   // the host's, for the watchers
  Message start_;                          // the host's start, for the watchers
  std::vector<Slot> log_;                  // the host's: every slot of input applied, with its side
  bool log_full_ = false;                  // past kMaxLogGroups: no more watchers
  std::vector<Watcher> watchers_;
  std::string end_why_;
  int exit_status_ = -1;
};

}  // namespace

bool ParseJoinAddress(const std::string& text, std::string* host, uint16_t* port) {
  std::string name = text;
  uint64_t p = net::kDefaultPort;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    name = text.substr(0, colon);
    if (!ParseNumber(text.substr(colon + 1), 10, 1, 65535, &p)) return false;
  }
  if (name.empty() || name.size() > 253) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  *host = name;
  *port = static_cast<uint16_t>(p);
  return true;
}

bool JoinSetting(const char* name, std::string* host, uint16_t* port, std::string* error) {
  if (!SettingGiven(name)) return true;
  const std::string text = std::getenv(name);
  if (ParseJoinAddress(text, host, port)) return true;
  *error = std::string(name) + "=" + text + ": takes HOST or HOST:PORT (a name or address, a port from 1 to 65535)";
  return false;
}

bool NetSettingsFromEnvironment(NetSettings* settings, std::string* error) {
  NetSettings s;
  int port = 0;
  if (!IntSetting("VUMO_HOST", 1, 65535, &port, error) || !FlagSetting("VUMO_NET_FLIP", &s.flip_test, error))
    return false;
  s.host = SettingGiven("VUMO_HOST");
  s.port = static_cast<uint16_t>(port);
  if (SettingGiven("VUMO_JOIN")) {
    if (!JoinSetting("VUMO_JOIN", &s.address, &s.port, error)) return false;
    s.join = true;
  }
  if (SettingGiven("VUMO_WATCH")) {
    if (!JoinSetting("VUMO_WATCH", &s.address, &s.port, error)) return false;
    s.watch = true;
  }
  if (s.host + s.join + s.watch > 1) {
    *error = "VUMO_HOST, VUMO_JOIN and VUMO_WATCH: a net game is hosted, joined or watched, one of them";
    return false;
  }
  if (!net::RelaySetting("VUMO_RELAY", &s.relay, &s.relay_port, error)) return false;
  if (!s.relay.empty()) {
    const char* which = s.join ? "VUMO_JOIN" : "VUMO_WATCH";
    if (!s.host && !s.join && !s.watch) {
      *error = "VUMO_RELAY: goes with VUMO_HOST, VUMO_JOIN or VUMO_WATCH (the room's code)";
      return false;
    }
    if (!s.host && !net::ParseRoomCode(std::getenv(which), &s.address)) {
      *error = std::string(which) + "=" + std::getenv(which) + ": takes a room code through the relay (4 to 8 letters)";
      return false;
    }
  }
  *settings = s;
  return true;
}

std::unique_ptr<Host> CreateNetHost(std::unique_ptr<Host> inner, const NetSettings& settings, const NetGame& game) {
  std::string error;
  std::unique_ptr<Transport> link;  // ENet's, or the relay's
  const Role peer = settings.host ? Role::kJoin : Role::kHost;
  if (!settings.relay.empty()) {
    using net::RelayLink;
    bool refused = false;
    const auto side = settings.host ? RelayLink::Side::kHost : settings.watch ? RelayLink::Side::kWatch : RelayLink::Side::kJoin;
    if (!settings.host) Connecting(*inner, settings, game).Stopped(false);  // the window opens at once, saying so
    link = RelayLink::Open(side, settings.relay, settings.relay_port, settings.address, &error, &refused);
    if (!link && !settings.host) Connecting(*inner, settings, game).Fail(refused ? kNetRefusedStatus : kNetLostStatus, error);
    if (!link) Fail(game, refused ? kNetRefusedStatus : kNetLostStatus, error);
    const std::string relay = settings.relay + ":" + std::to_string(settings.relay_port);
    if (settings.host)
      std::fprintf(stderr, "vumo: room code %s: the other player joins with vumo --join %s --relay %s (Ctrl+C stops)\n",
                   link->room().c_str(), link->room().c_str(), relay.c_str());
    else
      std::fprintf(stderr, "vumo: in room %s on the relay at %s\n", link->room().c_str(), relay.c_str());
#ifdef __EMSCRIPTEN__  // a page has no UDP (and no ENet): only the relay's way
  } else {
    Fail(game, kNetLostStatus, "a page plays net games through a relay only");
#else
  } else if (settings.host) {
    link = Link::Listen(settings.port, &error);
    if (!link) Fail(game, kNetLostStatus, error);
    std::fprintf(stderr, "vumo: waiting for the other player on UDP port %u (Ctrl+C stops)\n", settings.port);
  } else {
    std::fprintf(stderr, "vumo: connecting to %s:%u\n", settings.address.c_str(), settings.port);
    Connecting(*inner, settings, game).Stopped(false);  // the window opens at once, saying so
    link = Link::Connect(settings.address, settings.port, &error);
    if (!link) Connecting(*inner, settings, game).Fail(kNetLostStatus, error);
#endif
  }
  link->set_max_message(net::kMaxMessageBytes);
  net::Reader reader(peer, kCheckSlots, settings.watch);
  if (!settings.host) {
    // The joining side needs the host's start before its machine is built: it meets the
    // host here. The host meets it in its machine's first Poll, over the game's picture.
    Connecting connecting(*inner, settings, game);
    const std::optional<Parting> failed =
        Meet(*link, settings, game, reader, [&] { return connecting.Stopped(link->connected()); });
    if (failed && failed->here) Stop(failed->why);
    if (failed) connecting.Fail(failed->status, failed->why);
  }
  return std::make_unique<NetHost>(std::move(inner), settings, game, std::move(link), std::move(reader));
}

}  // namespace pc
