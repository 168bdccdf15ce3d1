// The calling-form check of the DLL host, on scratch callers written in i386
// code: a member function called as a plain one and a float result read
// from eax are reported by the function's name; the right forms are not.
// The same holds the other way round, when the form a fake is declared with
// is the wrong one: the stack pointer across the game's entry and the x87
// stack name the function. And the game's own calls of code the plug-in
// replaced check the code called: its stack, its registers, its x87 stack.
// The plug-in's stack-safe call, compiled here from its own source, leaves
// its caller's stack and kept registers as they were with either form of
// the routine it calls.
#include <cstring>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/stack_safe_call.h"
#include "game/stack_safe_call_i386.h"
#include "game_image.h"
#include "harness.h"
#include "rw_layout.h"

using namespace dllhost;

namespace {

void Put32(std::vector<uint8_t>& code, uint32_t v) {
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// mov eax, fn; call eax
void CallThrough(std::vector<uint8_t>& code, uint32_t fn) {
  code.push_back(0xB8);
  Put32(code, fn);
  code.insert(code.end(), {0xFF, 0xD0});
}

struct Case {
  const char* label;
  bool asMember;     // the member function: this in ecx, else pushed
  bool floatFromSt;  // the float function: its result stored from ST0, else eax
  const char* reported;  // what the first mismatch names; empty for none
};

}  // namespace

DLLHOST_TEST(CallingFormCheckNamesTheFunctionCalledInTheWrongForm) {
  const Case cases[] = {
      {"right forms", true, true, ""},
      {"member called as plain", false, true, "CPed::SetObjective is a member function but ecx holds no object"},
      {"float read from eax", true, false,
       "the x87 stack still holds a value; CGeneral::GetATanOfXY returns a float in ST0"},
  };
  for (const Case& c : cases) {
    RunCase(c.label, [&] {
      GameImage game(Build::En10, Layout::Bare);
      constexpr uint32_t kPed = kImageBase + 0x300000, kStore = kImageBase + 0x300100;
      SetObjectTest([](uint32_t at) { return at >= kImageBase && at < kImageEnd; });
      FakeForm member;
      member.thiscall = true;
      member.pops = 4;
      const uint32_t setObjective =
          game.NewAnsweredFunction("CPed::SetObjective", [](uint32_t, const uint32_t*) { return 0u; }, member);
      FakeForm floatResult;
      floatResult.floatResult = true;
      const uint32_t atan = game.NewAnsweredFunction(
          "CGeneral::GetATanOfXY",
          [](uint32_t, const uint32_t*) {
            const float f = 1.5f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            return bits;
          },
          floatResult);

      // A frame pointer, so that the scratch caller returns whatever its
      // wrong form did to the stack.
      std::vector<uint8_t> code = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10};  // push ebp; mov ebp, esp; sub esp, 16
      code.insert(code.end(), {0x6A, 0x07});                            // push 7
      if (c.asMember) {
        code.push_back(0xB9);  // mov ecx, ped
        Put32(code, kPed);
        CallThrough(code, setObjective);
      } else {
        code.push_back(0xB9);  // mov ecx, a leftover of no object
        Put32(code, 0x12345);
        code.push_back(0x68);  // push ped
        Put32(code, kPed);
        CallThrough(code, setObjective);
        code.insert(code.end(), {0x83, 0xC4, 0x08});  // add esp, 8: the caller cleans up as for a plain call
      }
      CallThrough(code, atan);
      if (c.floatFromSt) {
        code.insert(code.end(), {0xD9, 0x1D});  // fstp dword [store]
      } else {
        code.push_back(0xA3);  // mov [store], eax
      }
      Put32(code, kStore);
      code.insert(code.end(), {0x89, 0xEC, 0x5D, 0xC3});  // mov esp, ebp; pop ebp; ret
      game.CallMeasured(game.NewCode(code), 0, "the scratch caller");

      const std::string& first = FirstFormMismatch();
      if (*c.reported == 0)
        CHECK_EQ(first, std::string());
      else
        CHECK(first.find(c.reported) != std::string::npos);
      if (c.floatFromSt) {
        float stored;
        std::memcpy(&stored, reinterpret_cast<const void*>(uintptr_t{kStore}), 4);
        CHECK(stored == 1.5f);
      }
    });
  }
}

namespace {

// How the scratch entry reaches the game function. The game enters it with
// the object in ecx and no stack argument.
enum class Reach {
  TailCallWithArgument,  // pushes one argument under its return address and jumps: the function must remove it
  TailCall,              // jumps with no argument: the function must remove none
  CallReadingSt0,        // calls it and stores its float result from ST0
};

struct DeclarationCase {
  const char* label;
  FakeForm declared;
  Reach reach;
  const char* reported;  // what the first mismatch names; empty for none
};

}  // namespace

DLLHOST_TEST(CallingFormCheckNamesTheFunctionDeclaredInTheWrongForm) {
  FakeForm member;
  member.thiscall = true;
  member.pops = 4;
  const FakeForm plain;
  FakeForm floatResult;
  floatResult.floatResult = true;
  const DeclarationCase cases[] = {
      {"member declared member", member, Reach::TailCallWithArgument, ""},
      {"member declared plain", plain, Reach::TailCallWithArgument,
       "the stack pointer moved by -4 bytes across the scratch entry; the last game function called was "
       "CPed::SetObjective"},
      {"no argument declared one", member, Reach::TailCall,
       "the stack pointer moved by 4 bytes across the scratch entry; the last game function called was "
       "CPed::SetObjective"},
      {"float declared float", floatResult, Reach::CallReadingSt0, ""},
      {"float declared a word", plain, Reach::CallReadingSt0,
       "after the scratch entry: x87 stack fault; the caller of CPed::SetObjective took a float result from ST0 that "
       "the function does not return"},
  };
  for (const DeclarationCase& c : cases) {
    RunCase(c.label, [&] {
      GameImage game(Build::En10, Layout::Bare);
      constexpr uint32_t kPed = kImageBase + 0x300000, kStore = kImageBase + 0x300100;
      SetObjectTest([](uint32_t at) { return at >= kImageBase && at < kImageEnd; });
      const uint32_t fn = game.NewAnsweredFunction(
          "CPed::SetObjective",
          [](uint32_t, const uint32_t*) {
            const float f = 2.5f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            return bits;
          },
          c.declared);
      std::vector<uint8_t> code;
      switch (c.reach) {
        case Reach::TailCallWithArgument:
          code = {0x5A, 0x6A, 0x07, 0x52};  // pop edx; push 7; push edx
          code.push_back(0xB8);             // mov eax, fn; jmp eax
          Put32(code, fn);
          code.insert(code.end(), {0xFF, 0xE0});
          break;
        case Reach::TailCall:
          code.push_back(0xB8);
          Put32(code, fn);
          code.insert(code.end(), {0xFF, 0xE0});
          break;
        case Reach::CallReadingSt0:
          CallThrough(code, fn);
          code.insert(code.end(), {0xD9, 0x1D});  // fstp dword [store]
          Put32(code, kStore);
          code.push_back(0xC3);
          break;
      }
      game.CallMeasured(game.NewCode(code), kPed, "the scratch entry");
      const std::string& first = FirstFormMismatch();
      if (*c.reported == 0)
        CHECK_EQ(first, std::string());
      else
        CHECK_EQ(first, std::string(c.reported));
    });
  }
}

namespace {

// Code of the game's side that a game call reaches, and what the call
// expects of it.
struct GameCallCase {
  const char* label;
  std::vector<uint8_t> code;
  uint32_t words;      // stack words pushed
  uint32_t pops;       // bytes the code must remove
  bool floatResult;    // the result taken from ST0
  uint32_t result;     // eax, or the float's bits
  const char* reported;  // what the first mismatch names; empty for none
};

}  // namespace

// The game's own call of code the plug-in replaced: the stack pointer after
// it, the registers the convention keeps and the x87 stack name the call
// when the code called has another form; the register the game holds a
// value in reaches the code.
DLLHOST_TEST(GameCallNamesTheCodeOfAnotherForm) {
  const uint32_t one = 0x3F800000;  // 1.0f
  const GameCallCase cases[] = {
      {"removes its argument", {0xB8, 0x11, 0, 0, 0, 0xC2, 0x04, 0x00}, 1, 4, false, 0x11, ""},
      {"leaves its argument", {0xC3}, 1, 4, false, 0, "the stack pointer moved by -4 bytes across the game's call"},
      {"removes one too many", {0xC2, 0x04, 0x00}, 0, 0, false, 0,
       "the stack pointer moved by 4 bytes across the game's call"},
      {"overwrites ebx", {0xBB, 0, 0, 0, 0, 0xC3}, 0, 0, false, 0, "the game's call does not keep ebx"},
      {"overwrites ebp", {0xBD, 0, 0, 0, 0, 0xC3}, 0, 0, false, 0, "the game's call does not keep ebp"},
      {"reads the ped in ebx", {0x89, 0xD8, 0xC3}, 0, 0, false, 0x00ABCDEF, ""},
      {"a float in ST0", {0xD9, 0xE8, 0xC3}, 0, 0, true, one, ""},
      {"a float nobody takes", {0xD9, 0xE8, 0xC3}, 0, 0, false, 0,
       "after the game's call: the x87 stack still holds a value"},
  };
  for (const GameCallCase& c : cases) {
    RunCase(c.label, [&] {
      GameImage game(Build::En10, Layout::Bare);
      const uint32_t code = game.NewCode(c.code);
      const std::vector<uint32_t> words(c.words, 0x77);
      const uint32_t ebxEbp[2] = {0x00ABCDEF, 0x00FEDCBA};
      const uint32_t result = game.CallAsGame(code, "the game's call", 0, words, c.pops, c.floatResult, ebxEbp);
      const std::string& first = FirstFormMismatch();
      if (*c.reported == 0) {
        CHECK_EQ(first, std::string());
        CHECK_EQ(result, c.result);
      } else {
        CHECK(first.find(c.reported) != std::string::npos);
      }
    });
  }
}

// Each routine the plug-in calls in the stack-safe form, played in both forms
// that public references give it: removing its one stack word (ret 4) or
// not (plain ret). Either way the plug-in's stack pointer and the registers
// its code keeps (ebx, esi, edi, ebp, loaded with sentinels by the game's
// call) are what they were before, the routine finds its object in ecx and
// the word on top of its arguments, and the stack it is called on is aligned
// as the plug-in's other calls are. The code is the DLL's own
// (game/stack_safe_call_i386.h), compiled here from the same source.
DLLHOST_TEST(StackSafeCallKeepsTheStackWithEitherFormOfItsRoutine) {
  for (const game::Sym routine : game::kStackSafeCalls) {
    for (const uint32_t pops : {0u, 4u}) {
      const std::string name = game::Row(routine).name;
      RunCase(name + (pops ? ", ret 4" : ", ret"), [&] {
        GameImage game(Build::En10, Layout::Bare);
        constexpr uint32_t kObject = kImageBase + 0x300000;
        // A word the routine can tell from a slot left empty.
        constexpr uint32_t kWord = 1;
        SetObjectTest([](uint32_t at) { return at >= kImageBase && at < kImageEnd; });
        FakeForm form;
        form.thiscall = true;
        form.pops = pops;
        int calls = 0;
        uint32_t object = 0, word = 0;
        uintptr_t argumentsAt = 0;
        const uint32_t fn = game.NewAnsweredFunction(
            name,
            [&](uint32_t self, const uint32_t* args) {
              ++calls;
              object = self;
              word = args[0];
              argumentsAt = reinterpret_cast<uintptr_t>(args);
              return 0u;
            },
            form);
        const uint32_t ebxEbp[2] = {0x00ABCDEF, 0x00FEDCBA};
        game.CallAsGame(Addr(reinterpret_cast<const void*>(&game::i386::ThisCallKeepingStack)),
                        "the stack-safe call of " + name, 0, {fn, kObject, kWord}, 0, false, ebxEbp);
        CHECK_EQ(FirstFormMismatch(), std::string());
        CHECK_EQ(calls, 1);
        CHECK_EQ(object, kObject);
        CHECK_EQ(word, kWord);
        CHECK_EQ(argumentsAt % 16, uintptr_t{0});
      });
    }
  }
}
