/*
 * Answers Apple events sent to the file manager's or the system-events signature from a Model, and
 * keeps a bounded log of each one. Service::Handle first looks for an injected Fault that matches
 * the event and, if one does, answers as the fault says. Otherwise an Answerer built for that one
 * event resolves the direct object's specifier against the model and reads, sets or acts on it.
 * Each event is logged as a copy whose parameters are cut down to a cost budget, and the log's
 * total cost is kept in step as entries come and go.
 */
#include "standin/service.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rt/files/folderitem.h"
#include "rt/text/strings.h"

namespace standin {
namespace {

using rt::AppleEvent;
using rt::AppleEventDescriptor;
using rt::AppleEventObjectSpecifier;
using rt::AppleEventReply;

// An object of the file manager or of the system-events process that a
// specifier names.
struct Object {
    // The object a specifier chain ends on: a window by its id, the folder a window shows (Target)
    // by the same id, a system-events process by name, or None when the chain names nothing the
    // model has.
    enum class Kind { None, Application, Window, Target, Process };
    Kind kind = Kind::None;
    int windowId = 0;
    std::string processName;

    static Object application() { return {Kind::Application, 0, {}}; }
    static Object window(int id) { return {Kind::Window, id, {}}; }
    static Object target(int id) { return {Kind::Target, id, {}}; }
    static Object process(std::string name) { return {Kind::Process, 0, std::move(name)}; }
};

// At most nine digits, so the value is below 1,000,000,000 and fits an int; signs, spaces and
// longer texts fail.
bool isDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A window id parameter: 0 for "" or a missing one (the front window), -1
// for a text that is no id.
int windowIdParam(const AppleEvent& event)
{
    const std::string text = event.StringParam("wnid");
    if (text.empty())
        return 0;
    // "0" also gives 0, so it names the front window as an empty text does; "-3" and "12345678901"
    // give -1.
    return isDigits(text) ? static_cast<int>(rt::Val(text)) : -1;
}

// Only a requested type of "utf8" or "TEXT" gets a Text descriptor; any other, including no
// requested type, gets UnicodeText.
AppleEventDescriptor textAnswer(const std::string& utf8, const std::string& requestedType)
{
    if (requestedType == "utf8" || requestedType == "TEXT")
        return AppleEventDescriptor::Text(utf8);
    return AppleEventDescriptor::UnicodeText(utf8);
}

// Answers a single event and holds references to the model and that event, so it lives only inside
// Service::Handle. m_finder is fixed from the event's target and decides which requests and
// specifiers are accepted.
class Answerer {
public:
    Answerer(Model& model, const AppleEvent& event)
        : m_model(model)
        , m_event(event)
        , m_finder(event.TargetSignature() == FINDER_SIGNATURE)
        , m_requestedType(event.MacTypeParam("rtyp"))
    {
    }

    AppleEventReply run()
    {
        const std::string& c = m_event.EventClass();
        const std::string& id = m_event.EventID();
        // Reads and existence checks serve both signatures; setting, activation and the file
        // manager's own suite serve only the file manager. An activation sent to system events
        // gets an empty reply and changes nothing.
        if (c == "core" && id == "getd")
            return getData();
        if (c == "core" && id == "setd" && m_finder)
            return setData();
        if (c == "core" && id == "doex")
            return exists();
        if (c == "misc" && id == "actv") {
            if (m_finder)
                m_model.Activate();
            return {};
        }
        if (c == SUITE && m_finder)
            return suite(id);
        return AppleEventReply::Error(ERROR_NOT_HANDLED);
    }

private:
    // Resolves from the outermost container inward by recursion; a nil specifier is the
    // application. Any step it does not know gives None, and None carries outward because no rule
    // accepts a None container.
    Object resolve(const AppleEventObjectSpecifier& specifier) const
    {
        if (specifier.IsNil())
            return Object::application();
        const Object container = resolve(specifier.Container());
        const std::string form = specifier.Form();
        if (m_finder && container.kind == Object::Kind::Application && specifier.ObjectClass() == "cwin"
            && form == "indx") {
            // Indexes count from 1 in front-to-back order: index 1 is the front window,
            // Windows()[0]; 0, negatives and indexes past the count give None.
            const int index = specifier.Key().IntegerValue();
            const auto& windows = m_model.Windows();
            if (index < 1 || index > static_cast<int>(windows.size()))
                return {};
            return Object::window(windows[static_cast<std::size_t>(index - 1)].id);
        }
        // A window's "fvtg" property used as a container stands for the folder it shows, so "pcls
        // of fvtg of window 1" reads that window's class code.
        if (m_finder && container.kind == Object::Kind::Window && form == "prop"
            && specifier.Key().StringValue() == "fvtg")
            return Object::target(container.windowId);
        if (!m_finder && container.kind == Object::Kind::Application && specifier.ObjectClass() == "pcap"
            && form == "name") {
            const std::string name = specifier.Key().Utf8Value();
            // A process resolves only when the model knows its name, so property() can read it
            // without a check.
            if (!m_model.FindProcess(name))
                return {};
            return Object::process(name);
        }
        return {};
    }

    // The value of property `code` of `object`; nothing when it has none.
    std::optional<AppleEventDescriptor> property(const Object& object, const std::string& code) const
    {
        // The window, target and process cases dereference without a null check because resolve()
        // has just found that id or name, and nothing changes the model between the two calls on
        // this one thread.
        switch (object.kind) {
        case Object::Kind::Application:
            if (m_finder && code == "vers")
                return textAnswer(m_model.Version(), m_requestedType);
            if (m_finder && code == "sele") {
                std::vector<AppleEventDescriptor> items;
                for (const std::string& path : m_model.Selection())
                    items.push_back(textAnswer(path, m_requestedType));
                return AppleEventDescriptor::List(std::move(items));
            }
            return std::nullopt;
        case Object::Kind::Window: {
            const Window* w = m_model.FindWindow(object.windowId);
            if (code == "ID  ")
                return AppleEventDescriptor::Integer(w->id);
            // The rectangle takes top, left, bottom, right, so Bounds{10, 20, 810, 620} is
            // answered as 20, 10, 620, 810.
            if (code == "pbnd")
                return AppleEventDescriptor::Rectangle(w->bounds.top, w->bounds.left, w->bounds.bottom,
                                                       w->bounds.right);
            if (code == "pnam")
                return textAnswer(w->name, m_requestedType);
            if (code == "sbwi")
                return AppleEventDescriptor::Integer(w->sidebarWidth);
            if (code == "wshd")
                return AppleEventDescriptor::Boolean(w->collapsed);
            if (code == "fvtg")
                return textAnswer(w->target, m_requestedType);
            return std::nullopt;
        }
        case Object::Kind::Target: {
            const Window* w = m_model.FindWindow(object.windowId);
            if (code == "pcls")
                return AppleEventDescriptor::TypeCode(w->classCode);
            if (code == "kind")
                return textAnswer(w->kind, m_requestedType);
            return std::nullopt;
        }
        case Object::Kind::Process: {
            const std::optional<Process> p = m_model.FindProcess(object.processName);
            if (code == "pisf")
                return AppleEventDescriptor::Boolean(p->frontmost);
            if (code == "pvis")
                return AppleEventDescriptor::Boolean(p->visible);
            if (code == "pnam")
                return textAnswer(p->name, m_requestedType);
            return std::nullopt;
        }
        case Object::Kind::None:
            break;
        }
        return std::nullopt;
    }

    // The direct object as a property of a resolved object.
    std::optional<AppleEventDescriptor> directValue() const
    {
        // Only a property form is read: its container is resolved and its key names the property,
        // so an unknown object and an unknown property both end as nothing.
        const AppleEventObjectSpecifier direct = m_event.ObjectSpecifierParam("----");
        if (direct.IsNil() || direct.Form() != "prop")
            return std::nullopt;
        const Object container = resolve(direct.Container());
        if (container.kind == Object::Kind::None)
            return std::nullopt;
        return property(container, direct.Key().StringValue());
    }

    AppleEventReply getData() const
    {
        std::optional<AppleEventDescriptor> value = directValue();
        // An unresolvable object and a property the object lacks both answer "no such object".
        if (!value)
            return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
        return AppleEventReply::Value(std::move(*value));
    }

    AppleEventReply exists() const
    {
        // True exactly when getData would answer a value, so "exists" on a specifier that is not a
        // property is false.
        return AppleEventReply::Value(AppleEventDescriptor::Boolean(directValue().has_value()));
    }

    AppleEventReply setData()
    {
        const AppleEventObjectSpecifier direct = m_event.ObjectSpecifierParam("----");
        if (direct.IsNil() || direct.Form() != "prop")
            return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
        const Object container = resolve(direct.Container());
        // Only window properties can be set; a target, process or application container is "no
        // such object", and a window property other than bounds or sidebar width is "cannot set".
        if (container.kind != Object::Kind::Window)
            return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
        const std::string code = direct.Key().StringValue();
        const AppleEventDescriptor data = m_event.Param("data");
        if (code == "pbnd") {
            if (!data.IsList() || data.Items().size() != 4)
                return AppleEventReply::Error(ERROR_WRONG_DATA);
            const auto& e = data.Items();
            // The four items are read as left, top, right, bottom.
            Bounds bounds{e[0].IntegerValue(), e[1].IntegerValue(), e[2].IntegerValue(), e[3].IntegerValue()};
            // The window takes memory for every pixel of its bounds, so
            // bounds beyond the screen are brought onto it.
            if (const std::optional<Bounds> area = m_model.AvailableArea())
                bounds = FitBounds(bounds, *area);
            m_model.SetWindowBounds(container.windowId, bounds);
            return {};
        }
        if (code == "sbwi") {
            // Only a non-negative integer of type "long" is taken.
            if (data.Type() != "long" || data.IntegerValue() < 0)
                return AppleEventReply::Error(ERROR_WRONG_DATA);
            m_model.SetSidebarWidth(container.windowId, data.IntegerValue());
            return {};
        }
        return AppleEventReply::Error(ERROR_CANNOT_SET);
    }

    AppleEventReply suite(const std::string& id)
    {
        // Elsewhere an empty or zero id means the front window, but here only a positive id of an
        // open window answers true, so "" answers false.
        if (id == "wexi") {
            const int window = windowIdParam(m_event);
            return AppleEventReply::Value(
                AppleEventDescriptor::Boolean(window > 0 && m_model.WindowExists(window)));
        }
        const std::string path = m_event.StringParam("path");
        // The path is checked before any of these four requests touches the model, so a refused
        // path leaves windows and selection as they were.
        if (id == "shwf" || id == "opnw" || id == "info" || id == "revl") {
            if (const std::optional<int> refused = pathRefused(path))
                return AppleEventReply::Error(*refused);
        }
        if (id == "shwf") {
            const int window = windowIdParam(m_event);
            if (window < 0)
                return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
            int shown = 0;
            // With settings, an empty path keeps the window's folder and only applies the
            // settings; without them, an empty path shows the computer.
            if (m_event.HasParam("vset")) {
                const AppleEventDescriptor list = m_event.Param("vset");
                if (!list.IsList())
                    return AppleEventReply::Error(ERROR_WRONG_DATA);
                shown = m_model.ShowFolderWithSettings(window, path, viewSettings(list));
            } else if (path.empty()) {
                // No folder with a view mode asks for the volumes: the computer.
                shown = m_model.ShowComputer(window, viewMode());
            } else {
                shown = m_model.ShowFolder(window, path, viewMode());
            }
            // 0 from the model means no window had that id.
            if (shown == 0)
                return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
            return AppleEventReply::Value(AppleEventDescriptor::Integer(shown));
        }
        if (id == "opnw") {
            const int opened = m_model.OpenNewWindow(path, viewMode());
            // 0 means MAX_WINDOWS windows are open already.
            if (opened == 0)
                return AppleEventReply::Error(ERROR_EVENT_FAILED);
            return AppleEventReply::Value(AppleEventDescriptor::Integer(opened));
        }
        if (id == "info" || id == "revl") {
            // pathRefused lets "" through as the computer, but the computer has no item to reveal
            // or inspect, so it is refused here.
            if (path.empty())
                return AppleEventReply::Error(ERROR_WRONG_DATA);
            if (id == "revl")
                m_model.Reveal(path);
            else if (!m_model.OpenInfoWindow(path))
                return AppleEventReply::Error(ERROR_EVENT_FAILED);
            return {};
        }
        if (id == "sort") {
            const std::string key = m_event.Param("skey").Utf8Value();
            // A non-number and an unknown key such as "7" both answer "wrong data", but a missing
            // front window is checked in between and answers "no such object".
            if (!isDigits(key))
                return AppleEventReply::Error(ERROR_WRONG_DATA);
            if (!m_model.FrontWindow())
                return AppleEventReply::Error(ERROR_NO_SUCH_OBJECT);
            if (!m_model.SortFrontWindow(static_cast<int>(rt::Val(key))))
                return AppleEventReply::Error(ERROR_WRONG_DATA);
            return {};
        }
        return AppleEventReply::Error(ERROR_NOT_HANDLED);
    }

    // Why a request naming `path` is answered with an error before anything
    // is done ("" names the computer and passes): a path longer than the
    // system takes (PATH_MAX bytes) is refused at once, before it is looked
    // up or shown, so no request costs more than a look at its length; a
    // path that names no item is answered as the object that does not exist,
    // so no window ever opens on an item that is not there. An alias counts
    // as the item it is, whether or not its end exists.
    static std::optional<int> pathRefused(const std::string& path)
    {
        if (path.size() > PATH_MAX)
            return ERROR_WRONG_DATA;
        if (path.empty())
            return std::nullopt;
        const rt::FolderItem item = rt::GetTrueFolderItem(path);
        if (item.IsNil() || !item.Exists())
            return ERROR_NO_SUCH_OBJECT;
        return std::nullopt;
    }

    int viewMode() const { return static_cast<int>(rt::Val(m_event.Param("vmod").Utf8Value())); }

    // The list is positional, eleven items in the order of ViewSettings' fields; a missing item
    // becomes "", not the field's default, since every field is assigned.
    static ViewSettings viewSettings(const AppleEventDescriptor& list)
    {
        auto item = [&](std::size_t i) {
            return i < list.Items().size() ? list.Items()[i].Utf8Value() : std::string();
        };
        ViewSettings s;
        s.viewKind = item(0);
        s.preview = item(1);
        s.iconSize = item(2);
        s.textSize = item(3);
        s.arrangement = item(4);
        s.grid = item(5);
        s.info = item(6);
        s.label = item(7);
        s.backgroundRed = item(8);
        s.backgroundGreen = item(9);
        s.backgroundBlue = item(10);
        return s;
    }

    Model& m_model;
    const AppleEvent& m_event;
    bool m_finder = false;
    std::string m_requestedType;
};

// What a descriptor holds: itself and every descriptor inside it (its
// lists' and records' items), and their bytes (types, data, keys).
struct Held {
    std::size_t descriptors = 0;
    std::size_t bytes = 0;

    // What keeping it costs: a descriptor takes room of its own whatever its
    // bytes, so a list of countless empty items is as large as its count.
    std::size_t cost() const { return descriptors * Service::LOGGED_DESCRIPTOR_COST + bytes; }
    Held& operator+=(const Held& other)
    {
        descriptors += other.descriptors;
        bytes += other.bytes;
        return *this;
    }
};

Held held(const AppleEventDescriptor& descriptor)
{
    // Example: a descriptor of type "long" with four data bytes and no keys or items holds one
    // descriptor and eight bytes; a list adds its own type and data to the sums of its items.
    Held total{1, descriptor.Type().size() + descriptor.Data().size()};
    for (const std::string& key : descriptor.Keys())
        total.bytes += key.size();
    for (const AppleEventDescriptor& item : descriptor.Items())
        total += held(item);
    return total;
}

Held held(const AppleEvent& event)
{
    Held total;
    for (const auto& [keyword, value] : event.Params()) {
        total += held(value);
        // Keyword bytes count too, so they share the budget with the values.
        total.bytes += keyword.size();
    }
    return total;
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The event as the log keeps it: whole when what its parameters hold costs
// no more than Service::MAX_LOGGED_PARAM_BYTES; otherwise the cheapest
// parameters that fit are kept and each other one is replaced by a note of
// its size ("(16777224 bytes in 1 descriptor, not kept)"). The notes count
// against the same bound, so an event of countless small parameters stays
// bounded too: past it the rest are only counted, in one last note.
AppleEvent loggedEvent(const AppleEvent& event)
{
    constexpr std::size_t budget = Service::MAX_LOGGED_PARAM_BYTES;
    struct Param {
        std::size_t cost;
        std::string keyword;
        Held held;
    };
    std::vector<Param> params;
    std::size_t total = 0;
    for (const auto& [keyword, value] : event.Params()) {
        Held h = held(value);
        h.bytes += keyword.size();
        params.push_back({h.cost(), keyword, h});
        total += h.cost();
    }
    if (total <= budget)
        return event;
    // Cheapest first, with the keyword breaking ties, so the same event is always cut the same
    // way; the kept parameters are a prefix of this order.
    std::sort(params.begin(), params.end(), [](const Param& a, const Param& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.keyword < b.keyword;
    });
    std::size_t used = 0;
    std::size_t kept = 0;
    // Stops at the first parameter that does not fit; each later one costs at least as much, so
    // none of those would fit either.
    while (kept < params.size() && used + params[kept].cost <= budget)
        used += params[kept++].cost;

    // The copy keeps the event's class, id, target and timeout, so its description still names the
    // request.
    AppleEvent logged(event.EventClass(), event.EventID(), event.TargetSignature());
    logged.SetTimeout(event.Timeout());
    for (std::size_t i = 0; i < kept; ++i)
        logged.SetParam(params[i].keyword, event.Param(params[i].keyword));
    std::size_t uncounted = 0;
    for (std::size_t i = kept; i < params.size(); ++i) {
        const Held& h = params[i].held;
        AppleEventDescriptor note = AppleEventDescriptor::Text(
            "(" + plural(h.bytes, "byte") + " in " + plural(h.descriptors, "descriptor") + ", not kept)");
        const std::size_t noteCost = params[i].keyword.size() + held(note).cost();
        // Once one note has not fit, every later parameter is only counted even if its note would
        // fit, so the final "more" note covers the whole tail of the sorted order.
        if (uncounted == 0 && used + noteCost <= budget) {
            logged.SetParam(params[i].keyword, std::move(note));
            used += noteCost;
        } else {
            ++uncounted;
        }
    }
    if (uncounted > 0)
        logged.SetParam("more",
                        AppleEventDescriptor::Text(std::to_string(uncounted) + " more parameters, not kept"));
    return logged;
}

bool matches(const std::string& wanted, const std::string& actual)
{
    // An empty field of a fault is a wildcard that matches any value.
    return wanted.empty() || wanted == actual;
}

} // namespace

Fault Fault::NoAnswer()
{
    return Fault{};
}

Fault Fault::ErrorAnswer(int number)
{
    Fault fault;
    fault.kind = Kind::ErrorAnswer;
    fault.errorNumber = number;
    return fault;
}

Fault Fault::WrongAnswer(rt::AppleEventDescriptor value)
{
    Fault fault;
    fault.kind = Kind::WrongAnswer;
    fault.answer = std::move(value);
    return fault;
}

// Each setter answers the fault itself, so calls chain, as in
// Fault::ErrorAnswer(n).Target(sig).Event(cls, id).Times(2).
Fault& Fault::Target(std::string signatureToMatch)
{
    signature = std::move(signatureToMatch);
    return *this;
}

Fault& Fault::Event(std::string eventClassToMatch, std::string eventIDToMatch)
{
    eventClass = std::move(eventClassToMatch);
    eventID = std::move(eventIDToMatch);
    return *this;
}

Fault& Fault::Property(std::string propertyToMatch)
{
    property = std::move(propertyToMatch);
    return *this;
}

// A positive count answers that many matching events and then the fault is removed; 0 never
// matches; a negative count is never lowered, so it matches every time.
Fault& Fault::Times(int count)
{
    times = count;
    return *this;
}

Service::Service(Model& model)
    : m_model(model)
{
}

// Answers one event and logs it; an empty result stands for a fault of kind NoAnswer.
std::optional<AppleEventReply> Service::Handle(const AppleEvent& event)
{
    // Described from what is kept, so a huge event is never copied whole.
    AppleEvent kept = loggedEvent(event);
    std::string described = kept.Describe();
    LogEntry entry{std::move(described), "answered", std::move(kept)};
    std::optional<AppleEventReply> reply;
    if (Fault* fault = matchingFault(event)) {
        // The fault is copied before its count is lowered because erasing it from m_faults
        // invalidates the pointer; its index is the pointer's distance from the vector's data.
        const Fault spoiled = *fault;
        if (fault->times > 0 && --fault->times == 0)
            m_faults.erase(m_faults.begin() + (fault - m_faults.data()));
        switch (spoiled.kind) {
        case Fault::Kind::NoAnswer:
            entry.outcome = "no answer";
            break;
        case Fault::Kind::ErrorAnswer:
            reply = AppleEventReply::Error(spoiled.errorNumber);
            break;
        case Fault::Kind::WrongAnswer:
            reply = AppleEventReply::Value(spoiled.answer);
            entry.outcome = "wrong answer";
            break;
        }
    } else if (event.TargetSignature() == FINDER_SIGNATURE || event.TargetSignature() == SYSTEM_EVENTS_SIGNATURE) {
        reply = Answerer(m_model, event).run();
    } else {
        reply = AppleEventReply::Error(ERROR_NOT_HANDLED);
    }
    // Any error reply, from a fault or from the model, replaces the outcome with "error " and its
    // number; a wrong answer without an error number keeps "wrong answer".
    if (reply && reply->errorNumber != 0)
        entry.outcome = "error " + rt::Str(reply->errorNumber);
    // When the log is full the oldest entry goes first and its cost is taken off, keeping
    // m_logHeld equal to the sum of heldBy over the entries in m_log.
    if (m_log.size() == MAX_LOG_ENTRIES) {
        m_logHeld -= heldBy(m_log.front());
        m_log.pop_front();
    }
    m_logHeld += heldBy(entry);
    m_log.push_back(std::move(entry));
    return reply;
}

rt::AppleEventHandler Service::Handler()
{
    // The lambda captures this, so the Service must outlive every copy of the handler.
    return [this](const AppleEvent& event) { return Handle(event); };
}

std::unique_ptr<Service::Installation> Service::InstallInProcess()
{
    return std::make_unique<Installation>(*this);
}

// Both members take a handler into this service, so events sent to either signature reach Handle.
Service::Installation::Installation(Service& service)
    : m_finder(FINDER_SIGNATURE, service.Handler())
    , m_systemEvents(SYSTEM_EVENTS_SIGNATURE, service.Handler())
{
}

Fault* Service::matchingFault(const AppleEvent& event)
{
    const AppleEventObjectSpecifier direct = event.ObjectSpecifierParam("----");
    // A fault that names a property matches only requests whose direct object is that property;
    // other events give "" here and match only faults without one.
    const std::string property = direct.Form() == "prop" ? direct.Key().StringValue() : std::string();
    // The first match in injection order wins, so a fault added earlier takes precedence over a
    // later one that also matches.
    for (Fault& fault : m_faults) {
        if (matches(fault.signature, event.TargetSignature()) && matches(fault.eventClass, event.EventClass())
            && matches(fault.eventID, event.EventID()) && matches(fault.property, property) && fault.times != 0)
            return &fault;
    }
    return nullptr;
}

void Service::InjectFault(Fault fault)
{
    m_faults.push_back(std::move(fault));
}

void Service::ClearFaults()
{
    m_faults.clear();
}

std::vector<std::string> Service::LogTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_log.size());
    for (const LogEntry& entry : m_log)
        texts.push_back(entry.text);
    return texts;
}

void Service::ClearLog()
{
    m_log.clear();
    m_logHeld = 0;
}

// An estimate of what an entry takes: the entry itself, its two texts and the cost of its logged
// event.
std::size_t Service::heldBy(const LogEntry& entry)
{
    return sizeof(LogEntry) + entry.text.size() + entry.outcome.size() + held(entry.event).cost();
}

} // namespace standin
