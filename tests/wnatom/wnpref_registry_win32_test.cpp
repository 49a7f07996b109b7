// The preference store on the Windows registry: the key of the product and
// version under HKEY_LOCAL_MACHINE, read first, and HKEY_CURRENT_USER; values
// of exactly 4 bytes, written as REG_NONE. Each test has a product of its own
// and removes its keys afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lmerrorcode.h"
#include "wnpref.h"

namespace {

constexpr uint32_t kUntouched = 0xA5A5A5A5;

struct StoredValue {
  DWORD type;
  std::vector<BYTE> bytes;
};

class WnPrefRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mProduct = "TrimwiseTest-" + std::to_string(GetCurrentProcessId());
    mKey = L"Software\\Tanager\\" + std::wstring(mProduct.begin(), mProduct.end()) + L"\\1.x";
    TearDown();
  }
  void TearDown() override {
    const std::wstring product = mKey.substr(0, mKey.rfind(L'\\'));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) RegDeleteTreeW(root, product.c_str());
  }

  WnPref Store() const { return WnPref(mProduct.c_str(), "1.x"); }

  // Stores a value as another tool would.
  void Put(HKEY inRoot, const wchar_t* inName, DWORD inType, const std::vector<BYTE>& inBytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(inRoot, mKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, inName, 0, inType, inBytes.data(), DWORD(inBytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::optional<StoredValue> Get(HKEY inRoot, const wchar_t* inName) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(inRoot, mKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    StoredValue value{0, std::vector<BYTE>(64)};
    DWORD size = DWORD(value.bytes.size());
    const LONG result =
        RegQueryValueExW(key, inName, nullptr, &value.type, value.bytes.data(), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return {};
    value.bytes.resize(size);
    return value;
  }
  std::optional<uint32_t> Read(const char* inName) const {
    uint32_t value = kUntouched;
    if (Store().ReadInt(inName, &value)) return value;
    EXPECT_EQ(value, kUntouched) << "a failed read must leave the caller's default";
    return std::nullopt;
  }

  std::string mProduct;
  std::wstring mKey;
};

TEST_F(WnPrefRegistryTest, MachineWideBranchIsReadFirst) {
  const std::vector<BYTE> one = {1, 0, 0, 0}, zero = {0, 0, 0, 0}, five = {5, 0, 0, 0};
  struct Case {
    std::optional<std::vector<BYTE>> machine;  // none: no value
    std::optional<std::vector<BYTE>> user;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {one, zero, 1},
      {zero, one, 0},
      {std::nullopt, five, 5},
      {five, std::nullopt, 5},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TearDown();
    if (c.machine) Put(HKEY_LOCAL_MACHINE, L"BACKUP", REG_NONE, *c.machine);
    if (c.user) Put(HKEY_CURRENT_USER, L"BACKUP", REG_NONE, *c.user);
    EXPECT_EQ(Read("BACKUP"), c.expected);
    // Names match regardless of case, as the registry has them.
    EXPECT_EQ(Read("backup"), c.expected);
  }
}

// Any type of 4 bytes is read as its little-endian contents; a value of any
// other length counts as absent, and the next branch is asked.
TEST_F(WnPrefRegistryTest, OnlyFourByteValuesCount) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"REG_NONE", REG_NONE, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"REG_DWORD", REG_DWORD, {7, 0, 0, 0}, 7},
      {"REG_BINARY", REG_BINARY, {0xff, 0xff, 0xff, 0xff}, 0xffffffff},
      {"REG_SZ \"a\"", REG_SZ, {'a', 0, 0, 0}, 0x61},
      {"8 bytes", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"2 bytes", REG_BINARY, {9, 9}, std::nullopt},
      {"empty", REG_NONE, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    Put(HKEY_LOCAL_MACHINE, L"LOG", c.type, c.bytes);
    EXPECT_EQ(Read("LOG"), c.expected);
    Put(HKEY_CURRENT_USER, L"LOG", REG_NONE, {3, 0, 0, 0});
    EXPECT_EQ(Read("LOG"), c.expected ? c.expected : 3u) << "then the per-user branch";
  }
}

TEST_F(WnPrefRegistryTest, WritesAreFourBytesOfTypeNoneInBothBranches) {
  ASSERT_TRUE(Store().WriteInt("BYTESSAVED", 0x01020304));
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const std::optional<StoredValue> stored = Get(root, L"BYTESSAVED");
    // The machine-wide branch takes part where this process may write it.
    if (!stored && root == HKEY_LOCAL_MACHINE) continue;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, DWORD(REG_NONE));
    EXPECT_EQ(stored->bytes, std::vector<BYTE>({4, 3, 2, 1}));
  }
  EXPECT_EQ(Read("BYTESSAVED"), 0x01020304u);
  ASSERT_TRUE(Store().WriteInt("BYTESSAVED", 9));
  EXPECT_EQ(Read("BYTESSAVED"), 9u);
}

// A value the program once wrote machine-wide wins over the per-user one
// that another tool changed later.
TEST_F(WnPrefRegistryTest, MachineWideCopyWinsOverALaterPerUserOne) {
  ASSERT_TRUE(Store().WriteInt("OBACK", 1));
  if (!Get(HKEY_LOCAL_MACHINE, L"OBACK")) GTEST_SKIP() << "no rights for the machine-wide branch";
  Put(HKEY_CURRENT_USER, L"OBACK", REG_NONE, {0, 0, 0, 0});
  EXPECT_EQ(Read("OBACK"), 1u);
}

// Increases go to the user's own value, each added to what it is then, from
// several threads at once; a machine-wide value stays as it is.
TEST_F(WnPrefRegistryTest, IncreasesAddUpInTheUsersBranch) {
  Put(HKEY_LOCAL_MACHINE, L"FILESPROCESSED", REG_NONE, {7, 0, 0, 0});
  Put(HKEY_CURRENT_USER, L"FILESPROCESSED", REG_NONE, {1, 0, 0, 0});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 25; ++i) EXPECT_TRUE(Store().AddUserInt("FILESPROCESSED", 2));
    });
  }
  for (std::thread& thread : threads) thread.join();
  uint32_t user = 0;
  ASSERT_TRUE(Store().ReadUserInt("FILESPROCESSED", &user));
  EXPECT_EQ(user, 201u);
  if (const std::optional<StoredValue> machine = Get(HKEY_LOCAL_MACHINE, L"FILESPROCESSED")) {
    EXPECT_EQ(machine->bytes, std::vector<BYTE>({7, 0, 0, 0}));
  }
}

int gCheckCalls = 0;
void CountCheck(const char*, int32_t) { ++gCheckCalls; }

TEST_F(WnPrefRegistryTest, InvalidNameIsReportedAndTouchesNothing) {
  const LmAssertHook oldHook = LmErrorCode::GetAssertHook();
  LmErrorCode::SetAssertHook(CountCheck);
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    gCheckCalls = 0;
    uint32_t value = kUntouched;
    EXPECT_FALSE(Store().ReadInt(name, &value));
    EXPECT_EQ(value, kUntouched);
    EXPECT_FALSE(Store().WriteInt(name, 1));
    EXPECT_EQ(gCheckCalls, 2);
  }
  LmErrorCode::SetAssertHook(oldHook);
  EXPECT_FALSE(Get(HKEY_CURRENT_USER, L""));
}

}  // namespace
