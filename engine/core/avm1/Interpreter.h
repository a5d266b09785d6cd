#pragma once
// The action interpreter: runs a byte range of actions in a frame of execution (its stack,
// registers, scope chain, constant pool and target clip).

#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

struct Frame {
    std::span<const uint8_t> code;
    Scope* scope = nullptr;     // innermost
    Scope* baseScope = nullptr; // what SetTarget("") returns to
    Object* locals = nullptr;   // where DefineLocal puts variables
    Value thisv;
    Object* superObject = nullptr;
    Object* callee = nullptr;
    std::vector<Value> registers; // a DefineFunction2's own; others use the global four
    std::shared_ptr<const std::vector<std::string>> pool;
    uint64_t targetClip = 0; // play, stop, gotos act on it
    uint64_t baseClip = 0;
    std::vector<Value> stack;
    Value result;
    int version = 0;
    bool isFunction = false;
    // A DefineFunction2 that preloads or suppresses `this` or `super` has no variable of
    // that name: the name is looked up like any other.
    bool thisVariable = true;
    bool superVariable = true;
    std::shared_ptr<const void> keepAlive;
};

class Interpreter {
public:
    enum class Exit { End, Return, Jump };

    explicit Interpreter(Runtime& rt) : rt_(rt) {}
    // Runs [start, end) of the frame's code; a jump outside the range leaves with Jump and
    // pc at the target.
    Exit Run(Frame& f, size_t start, size_t end, size_t& pc);

    Value GetVariable(Frame& f, std::string_view name);
    void SetVariable(Frame& f, std::string_view name, const Value& value);
    // A path of clips and members ("_root.a.b", "/a/b", "../c") to the value it names.
    Value ResolveTargetValue(Frame& f, std::string_view path);
    Timeline* ResolveTarget(Frame& f, std::string_view path);
    // The == operator by the running movie's version.
    bool Equal(const Value& a, const Value& b) { return rt_.ToBoolean(Equals2(a, b)); }

private:
    Value Pop(Frame& f);
    Value Peek(Frame& f);
    void Push(Frame& f, Value v) { f.stack.push_back(std::move(v)); }
    Value LookupPlain(Frame& f, std::string_view name, bool* found = nullptr);
    std::vector<Value> PopArgs(Frame& f);
    Object* DefineFunction(Frame& f, std::span<const uint8_t> payload, size_t bodyStart, bool v2,
                           size_t& bodySize, std::string& name);
    Timeline* Target(Frame& f);
    Value* Register(Frame& f, uint8_t reg);
    void GotoValue(Frame& f, const Value& frame, bool play, uint16_t bias);
    void CallFrame(Frame& f, const Value& frame);
    void GetUrl(Frame& f, const std::string& url, const std::string& target, uint8_t method);
    Value Equals2(const Value& first, const Value& second);
    bool LooseEquals(const Value& a, const Value& b);
    Value Less(const Value& a, const Value& b);
    Value CallSuper(Frame& f, std::string_view name, Args args);

    Runtime& rt_;
};

} // namespace core::avm1
