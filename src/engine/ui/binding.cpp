// UI bindings: a control calls a named operation of a component with one argument.
#include "platform/system.h"
#include "platform/ui.h"

namespace bw {
namespace {

// Gives text such as `Door.Open on "Gate"`, with "*" when no component is named. It copes with a
// target that is gone, because the warnings for that case use it too.
std::string Describe(const UiBinding& b) {
    std::string where = b.target ? "\"" + b.target->name() + "\"" : "a missing object";
    return (b.component.empty() ? std::string("*") : b.component) + "." + b.operation + " on " + where;
}

// Walks up the base types, so a binding that names a base type also finds components derived from
// it.
bool TypeIs(const TypeInfo& type, const std::string& name) {
    for (const TypeInfo* t = &type; t; t = t->base())
        if (t->name == name) return true;
    return false;
}

bool CallOn(Component& c, const UiBinding& b, const MessageArg& arg) {
    // Looked up before the call so that an unknown operation and an unsuitable argument give
    // different warnings.
    if (!c.type().FindOperation(b.operation)) {
        Log::Warning("UI binding " + Describe(b) + ": no such operation");
        return false;
    }
    if (!CallOperation(c, b.operation, arg)) {
        Log::Warning("UI binding " + Describe(b) + ": the operation does not take this argument");
        return false;
    }
    return true;
}

}  // namespace

MessageArg UiBinding::Argument(const MessageArg& eventValue) const {
    const std::string& k = argumentKind;
    // With no kind named, the first argument that is not empty, zero or false wins: floatArgument
    // 0.5 beats intArgument 3. A fixed 0, false or "" cannot be told from unset and falls through
    // to the event's value, so passing one takes an explicit kind.
    if (k.empty()) {
        if (objectArgument) return objectArgument;
        if (componentArgument) return componentArgument;
        if (!stringArgument.empty()) return stringArgument;
        if (floatArgument != 0) return floatArgument;
        if (intArgument != 0) return intArgument;
        if (boolArgument) return true;
        return eventValue;
    }
    if (k == "int") return intArgument;
    if (k == "float") return floatArgument;
    if (k == "string") return stringArgument;
    if (k == "bool") return boolArgument;
    if (k == "object") return objectArgument;
    if (k == "component") return componentArgument;
    if (k == "value") return eventValue;
    // Reached for "none", which calls the operation without an argument.
    return {};
}

bool UiBinding::Invoke(const MessageArg& eventValue) const {
    static const char* const kinds[] = {"", "none", "int", "float", "string", "bool", "object", "component", "value"};
    bool kindOk = false;
    for (const char* kind : kinds) kindOk = kindOk || argumentKind == kind;
    if (!kindOk) {
        Log::Warning("UI binding " + Describe(*this) + ": unknown argumentKind \"" + argumentKind + "\"");
        return false;
    }
    GameObject* t = target.get();
    if (!t || t->isDestroying()) {
        Log::Warning("UI binding " + Describe(*this) + ": the target is gone");
        return false;
    }
    if (operation.empty()) {
        Log::Warning("UI binding " + Describe(*this) + ": no operation named");
        return false;
    }
    MessageArg arg = Argument(eventValue);
    // SetActive belongs to the object and not to a component, so this name is handled before the
    // component search.
    if (component == "GameObject") {
        bool on = false;
        if (operation != "SetActive" || !detail::ArgTo(arg, on)) {
            Log::Warning("UI binding " + Describe(*this) + ": GameObject answers SetActive with a bool only");
            return false;
        }
        t->SetActive(on);
        return true;
    }
    if (component.empty()) {
        bool any = false;
        // Loops over a copy because an operation may add or remove components. The call stands
        // left of `||` so that it still runs after an earlier component has answered.
        for (Component* c : std::vector<Component*>(t->components()))
            if (!c->isDestroying() && c->type().FindOperation(operation)) any = CallOperation(*c, operation, arg) || any;
        if (!any) Log::Warning("UI binding " + Describe(*this) + ": no component answers it");
        return any;
    }
    // Only the first live match is called, even if it lacks the operation and a later one has it.
    // Returning straight after the call means the list is not walked further once the operation
    // may have changed it.
    for (Component* c : t->components())
        if (!c->isDestroying() && TypeIs(c->type(), component)) return CallOn(*c, *this, arg);
    Log::Warning("UI binding " + Describe(*this) + ": the object has no " + component);
    return false;
}

void InvokeBindings(const std::vector<UiBinding>& bindings, const MessageArg& eventValue) {
    auto copy = bindings;  // an operation may change the control's bindings
    // Results are ignored, so a binding that fails has logged its warning and the ones after it
    // still run.
    for (const UiBinding& b : copy) b.Invoke(eventValue);
}

}  // namespace bw
