// The library on Windows: the creation thread, the embedded page and icons, and the resources
// linked into the program (this test program links the same resource script as the shell).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/creation_thread.hpp"
#include "lib/embedded.hpp"
#include "lib/text_windows.hpp"

namespace tindrel {
namespace {

TEST(CreationThread, RunsTheBodyOnAThreadWithTheAskedStack) {
  struct Seen {
    DWORD thread = 0;
    ULONG_PTR low = 0, high = 0;
    bool built = false;
  } seen;
  // The captureless lambda converts to a plain function pointer. Seen is passed as the void*
  // argument and carries the results back to the calling thread.
  const Status ran = detail::run_on_new_thread(
      "tindrel-context", 8 * 1024 * 1024,
      [](void* arg) {
        auto* s = static_cast<Seen*>(arg);
        s->thread = GetCurrentThreadId();
        // GetCurrentThreadStackLimits gives the calling thread's stack bounds, so high minus low
        // is the stack the thread got.
        GetCurrentThreadStackLimits(&s->low, &s->high);
        // The context is built there in the shell; it must come out whole.
        const AppContext ctx = build_app_context(generated::embedded_asset_store(),
                                                 generated::embedded_icons(), SettingsTexts{});
        // One window and a 1024-byte window icon (16 × 16 RGBA) show the context came out whole on
        // that thread.
        s->built = ctx.settings.windows.size() == 1 && ctx.window_icon.rgba.size() == 1024;
      },
      &seen);
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  EXPECT_NE(seen.thread, 0u);
  // A thread id different from the test's shows the body did not run on the calling thread.
  EXPECT_NE(seen.thread, GetCurrentThreadId());
  EXPECT_GE(seen.high - seen.low, 8u * 1024 * 1024);
  EXPECT_TRUE(seen.built);
}

TEST(CreationThread, AnImpossibleStackIsAnErrorWithTheSystemsReason) {
  // A stack of 2^62 bytes cannot be reserved, so creation must fail before the body runs; the body
  // fails the test if it runs at all.
  const Status ran = detail::run_on_new_thread(
      "tindrel-context", std::size_t{1} << 62, [](void*) { FAIL() << "the body ran"; }, nullptr);
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error().kind, "thread");
  // The message carries the system's reason in the "(os error N)" form.
  EXPECT_NE(ran.error().message.find("(os error "), std::string::npos) << ran.error().message;
}

TEST(WindowsText, Utf16ConversionsAndSystemErrors) {
  EXPECT_EQ(win::to_utf16("t\xc3\xa9-\xf0\x9f\x94\x91"), std::wstring(L"t\u00e9-\U0001F511"));
  EXPECT_EQ(win::to_utf16(""), std::wstring());
  // Bytes that are not valid UTF-8 give an empty result rather than replacement characters.
  EXPECT_FALSE(win::to_utf16("\xff\xfe").has_value());
  EXPECT_FALSE(win::to_utf16("\xed\xa0\x80").has_value()) << "an encoded surrogate";
  EXPECT_EQ(win::to_utf8(L"t\u00e9-\U0001F511"), "t\xc3\xa9-\xf0\x9f\x94\x91");
  const std::string text = win::system_error_text(ERROR_NOT_FOUND);
  // The text ends with the decimal code in the " (os error N)" form, ERROR_NOT_FOUND being 1168.
  // The system's description must come before it.
  EXPECT_TRUE(text.ends_with(" (os error 1168)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 1168)").size()) << text;
}

// Reads the whole file as bytes; a missing file gives an empty string, which the caller rejects.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPage, DecodesToTheBuiltFilesOnWindows) {
  const AssetStore store = generated::embedded_asset_store();
  ASSERT_FALSE(store.entries().empty());
  for (const AssetEntry& e : store.entries()) {
    SCOPED_TRACE(std::string(e.key));
    const auto body = store.get(e.key);
    ASSERT_TRUE(body.has_value());
    // The build machine's root is drive Z: under Wine.
    const std::string on_disk = read_file("Z:" TINDREL_DIST_DIR + std::string(e.key));
    ASSERT_FALSE(on_disk.empty());
    EXPECT_EQ(std::string(body->begin(), body->end()), on_disk);
  }
  // An unknown path falls back to /index.html, served as text/html.
  const auto served = serve_asset(store, "/no/such/page");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->content_type, "text/html");
}

// ---- resources ----------------------------------------------------------------------------

std::string_view resource(const wchar_t* type, const wchar_t* name) {
  // A null module handle searches the running program. A missing resource gives an empty view,
  // which the tests treat as absence.
  HRSRC found = FindResourceW(nullptr, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  // The view points into the loaded program image, so it stays valid while the program runs.
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

TEST(Resources, ManifestDeclaresOnlyTheCommonControls) {
  const std::string_view manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string_view::npos);
  EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string_view::npos);
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string_view::npos);
  EXPECT_EQ(manifest.find("dpiAware"), std::string_view::npos);
}

#pragma pack(push, 2)
// One entry of an RT_GROUP_ICON resource, 14 bytes. Packing to 2 stops the compiler padding the
// struct to 16, which would misplace every entry after the first.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
// Three WORDs, 6 bytes, followed directly by the entries.
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

TEST(Resources, OneIconGroupOfSixPngImages) {
  const std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  GroupIconHeader header;
  // Copying instead of casting avoids reading through a possibly misaligned pointer into the
  // resource bytes.
  std::memcpy(&header, group.data(), sizeof header);
  ASSERT_EQ(header.count, 6);
  // Exactly 6 + 6 × 14 = 90 bytes, so there is no trailing data.
  ASSERT_EQ(group.size(), sizeof header + 6 * sizeof(GroupIconEntry));
  const int sizes[] = {16, 32, 48, 64, 128, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);  // 0 stands for 256
    EXPECT_EQ(entry.bit_count, 32);
    // Each entry's id names the RT_ICON resource holding its image, whose size must equal the
    // entry's byte count.
    const std::string_view image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes);
    EXPECT_TRUE(image.starts_with("\x89PNG\r\n\x1a\n"));
  }
}

// Looks up one string of the version record under the block 000004b0. An absent or empty value
// gives an empty string.
std::wstring version_string(const std::vector<char>& info, const wchar_t* key) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  // The returned length counts the terminating null, hence length - 1.
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(Resources, VersionRecord) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG(2, 0) puts 2 in the low word (minor) and 0 in the high word (major).
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 0));  // 0.2
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);              // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  EXPECT_EQ(version_string(info, L"CompanyName"), L"tindrel");
  EXPECT_EQ(version_string(info, L"FileDescription"), L"Tindrel");
  EXPECT_EQ(version_string(info, L"FileVersion"), L"0.1.0");
  EXPECT_EQ(version_string(info, L"ProductName"), L"Tindrel");
  EXPECT_EQ(version_string(info, L"ProductVersion"), L"0.1.0");
}

}  // namespace
}  // namespace tindrel
