#pragma once

// The stand-in file manager's event service: answers the inter-application
// events sent to the file manager ("MACS") and to the system-events process
// ("sevs") from a Model, with a log of what was asked and failure injection.
// Tests install it in-process (InstallInProcess); the program serves the
// same Handle through two rt::AppleEventServer objects.
//
// Events answered (direct object "----" as an object specifier; "window 1"
// is the element of class "cwin" at index 1, the front window):
//
//   "MACS" core/getd  ID   of window n        long, the window id
//                     pbnd of window n        qdrt: top, left, bottom, right
//                     pnam of window n        text, the window name
//                     sbwi of window n        long, the sidebar width
//                     wshd of window n        bool, collapsed
//                     fvtg of window n        text, the target's colon path
//                     pcls of fvtg of window n   type, the class code
//                     kind of fvtg of window n   text, the kind
//                     vers                    text, the version
//                     sele                    list of texts, the selected paths
//          core/setd  pbnd of window n, data = list of 4 integers left, top, right, bottom
//                     (brought inside the model's available area, FitBounds)
//                     sbwi of window n, data = integer
//          core/doex  any of the above: bool, whether it exists
//          misc/actv  brings the file manager to the front (Model::Activate)
//   "sevs" core/getd  pisf | pvis | pnam of pcap "name"   (bool, bool, text)
//          core/doex  pisf | pvis | pnam of pcap "name"   bool: the process exists
//          misc/actv  nothing to do
//
// Text answers are "utxt" (UTF-16LE), or "utf8" when the requested type
// "rtyp" is "utf8" or "TEXT"; the selection's items likewise.
//
// The scripts' requests, a suite of the stand-in's own (event class "stnd").
// Text parameters may be "utf8" or "utxt"; a window id is its decimal text
// ("" or missing: the front window):
// A path that names an alias to a folder shows the folder it leads to
// (OriginalFolder), in shwf and opnw alike.
//   stnd/shwf  wnid, path, and either vmod (view mode "0" default view,
//              "1" keep the window's view; path "" shows the computer) or
//              vset (list of 11 texts: view kind, preview, icon size, text
//              size, arrangement, grid, info, label, red, green, blue; path
//              "" keeps the folder)
//              -> long, the window's id       (Model::ShowFolder..., ShowComputer)
//   stnd/wexi  wnid                   -> bool, a window with that id exists
//   stnd/opnw  path, vmod             -> long, the new window's id; error
//                                        -10000 once Model::MAX_WINDOWS are open
//   stnd/info  path                   -> nothing           (Model::OpenInfoWindow)
//   stnd/sort  skey "0".."5"          -> nothing           (Model::SortFrontWindow)
//   stnd/revl  path                   -> nothing           (Model::Reveal: in the
//              window that shows the item's container, brought to the front)
// The selection is asked with core/getd sele, as above.
//
// An object or window that does not exist is answered with error -1728 and
// no value; an unknown event with -1708; a bad "data" or parameter with
// -1703; a property that cannot be set with -10006; a window that cannot be
// opened with -10000. Such answers are still
// answers: the sender's Send succeeds.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/ae/appleevent.h"
#include "standin/model.h"

namespace standin {

inline constexpr const char* FINDER_SIGNATURE = "MACS";
inline constexpr const char* SYSTEM_EVENTS_SIGNATURE = "sevs";
inline constexpr const char* SUITE = "stnd";

inline constexpr int ERROR_NO_SUCH_OBJECT = -1728;
inline constexpr int ERROR_NOT_HANDLED = -1708;
inline constexpr int ERROR_WRONG_DATA = -1703;
inline constexpr int ERROR_CANNOT_SET = -10006;
// The event failed: no window opens while Model::MAX_WINDOWS are open.
inline constexpr int ERROR_EVENT_FAILED = -10000;

// A failure to inject. It matches an event by signature, event class, event
// id and the direct object's property code (the outermost one: "pcls" for
// "pcls of fvtg of window 1"); an empty field matches anything. It spoils
// `times` matching events (-1: every one), and a spoiled event is not
// carried out.
struct Fault {
    enum class Kind {
        NoAnswer,    // no answer at all: the sender's Send fails (over a socket, at its time-out)
        ErrorAnswer, // an answer carrying error `errorNumber` and no value
        WrongAnswer, // an answer whose direct object is `answer`
    };

    // Fault::NoAnswer().Target("MACS").Event("core", "getd").Property("pbnd").Times(1)
    static Fault NoAnswer();
    static Fault ErrorAnswer(int errorNumber = ERROR_NO_SUCH_OBJECT);
    static Fault WrongAnswer(rt::AppleEventDescriptor answer);
    Fault& Target(std::string signatureToMatch);
    Fault& Event(std::string eventClassToMatch, std::string eventIDToMatch);
    Fault& Property(std::string propertyToMatch);
    Fault& Times(int count);

    Kind kind = Kind::NoAnswer;
    std::string signature;
    std::string eventClass;
    std::string eventID;
    std::string property;
    int times = -1;
    int errorNumber = ERROR_NO_SUCH_OBJECT;
    rt::AppleEventDescriptor answer;
};

// One event as it was asked, and what came of it. An event whose parameters
// hold more than Service::MAX_LOGGED_PARAM_BYTES (counting each descriptor
// as LOGGED_DESCRIPTOR_COST besides its bytes) keeps the first of them that
// fit within that much; each one left out is named with its size instead
// ("data=(16777224 bytes in 1 descriptor, not kept)"), so an entry never
// holds an event's whole tree.
struct LogEntry {
    std::string text;    // rt::AppleEvent::Describe(): "MACS core/getd ----=pbnd of cwin 1 timeout=3"
    std::string outcome; // "answered", "error -1728", "no answer", "wrong answer"
    rt::AppleEvent event;
};

class Service final {
public:
    explicit Service(Model& model);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Answers one event addressed to "MACS" or "sevs" (any other target is
    // answered as not handled). No value: no answer.
    std::optional<rt::AppleEventReply> Handle(const rt::AppleEvent& event);
    // Handle as a handler, for rt::AppleEventServer and the in-process table.
    rt::AppleEventHandler Handler();

    // Registers the service in this process for "MACS" and "sevs" until the
    // returned object goes (putting back what was registered before).
    class Installation;
    [[nodiscard]] std::unique_ptr<Installation> InstallInProcess();

    void InjectFault(Fault fault);
    void ClearFaults();

    // The log keeps the latest MAX_LOG_ENTRIES events, oldest first, each
    // within about MAX_LOGGED_PARAM_BYTES: a stand-in that runs for days, or
    // a peer that sends huge events, never makes it grow without bound.
    static constexpr std::size_t MAX_LOG_ENTRIES = 1000;
    static constexpr std::size_t MAX_LOGGED_PARAM_BYTES = 64 * 1024;
    // What one descriptor counts in that bound besides its bytes: about the
    // room a descriptor takes in memory, whatever it holds.
    static constexpr std::size_t LOGGED_DESCRIPTOR_COST = sizeof(rt::AppleEventDescriptor);

    const std::deque<LogEntry>& Log() const { return m_log; }
    // The text of every entry, in order.
    std::vector<std::string> LogTexts() const;
    void ClearLog();
    // What the log holds now, by the same count as its bound (each entry's
    // texts and event, each descriptor at LOGGED_DESCRIPTOR_COST): at most
    // MAX_LOG_ENTRIES times about MAX_LOGGED_PARAM_BYTES, whatever was asked.
    std::size_t LogHeldBytes() const { return m_logHeld; }

private:
    static std::size_t heldBy(const LogEntry& entry);
    rt::AppleEventReply answer(const rt::AppleEvent& event);
    Fault* matchingFault(const rt::AppleEvent& event);

    Model& m_model;
    std::vector<Fault> m_faults;
    std::deque<LogEntry> m_log;
    std::size_t m_logHeld = 0;
};

class Service::Installation final {
public:
    explicit Installation(Service& service);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

private:
    rt::ScopedAppleEventHandler m_finder;
    rt::ScopedAppleEventHandler m_systemEvents;
};

} // namespace standin
