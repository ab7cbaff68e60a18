/*
 * Holds the program's folders and the text left behind when it ends, both in one file-local record
 * that the functions below share. Setting the module folder also derives the data folder, while
 * the save folder is built on its own from the Documents folder and a game name. Texts come from
 * two fixed tables chosen by index and language, and the setters format them into the single exit
 * buffer, so a later message replaces an earlier one. Code that reads a folder must run after the
 * setter that fills it; until then it gets an empty string.
 */
#include "Classes/component/application.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "Classes/component/config.h"
#include "engine/base/file.h"
#include "engine/base/platform_helpers.h"
#include "platform/codepage.h"
#include "platform/fs.h"

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file.
const char16_t APP_TITLE_TEXT[] = u"『VELDRA!』";

namespace {

// The application record and the text shown when the program exits.
struct APPLICATION_STATE {
    CAPPLICATION app;
    char16_t exit_text[APP_EXIT_TEXT_CHARS];
};
// Static storage starts zero-filled, so the folders and the exit text read as empty strings before
// any setter runs.
APPLICATION_STATE g;

}  // namespace

CAPPLICATION* app_global() { return &g.app; }
// Only the folders are wiped. The exit text lies outside the cleared member and survives, with
// app_clear_exit_text as its own reset.
void app_clear_global_block() { std::memset(&g.app, 0, sizeof g.app); }
const char16_t* app_data_folder() { return g.app.data_folder; }
const char16_t* app_save_folder() { return g.app.save_folder; }

int app_set_module_folder(const char16_t* module_folder)
{
    // The 5 is the length of "base\", and >= keeps one place for the terminator: a module folder
    // of STR_MAX_PATH - 6 characters is the longest accepted. A refusal leaves both folders as
    // they were.
    if (str_len_w(module_folder) + 5 >= STR_MAX_PATH) return 1;
    str_copy_w(g.app.module_folder, module_folder);
    str_copy_w(g.app.data_folder, module_folder);
    // No separator is added, so the module folder must already end in a backslash: "D:\Game\"
    // gives "D:\Game\base\".
    str_cat_w(g.app.data_folder, u"base\\");
    return 0;
}

int app_make_save_folder(const char* name)
{
    // Emptied first so that each early return below leaves no folder from a previous call.
    g.app.save_folder[0] = 0;
    char16_t wname[STR_MAX_PATH];
    // The name is checked in its wide form, the form that goes into the path. A failed conversion
    // ends the test before wname is read.
    if (!str_ansi_to_wide(wname, name) || !path_name_is_confined(wname, 1, 1)) return 1;
    char16_t docs[STR_MAX_PATH];
    if (path_special_folder(nullptr, CSIDL_PERSONAL, docs, 1)) return 1;
    // Documents must end in a backslash too: "D:\Docs\" and the name "Game" give "D:\Docs\My
    // Games\Game\savedata\".
    int n = str_format_n_w(g.app.save_folder, STR_MAX_PATH, u"%sMy Games\\%s\\savedata\\", docs, wname);
    if (n < 0) {
        // Cleared again because the failed formatting was aimed at this buffer, and a partial path
        // must not pass for a folder.
        g.app.save_folder[0] = 0;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Message table

static const char16_t* const k_messages[2][APP_MESSAGE_COUNT] = {
    {
        u"[error]\n  Multiple execution is not permitted.",
        u"model : %s\nsoftware version : %s%s\nlicense : %s",
        u"",
        u"The final version of DirectX %s (%s) is not installed.\nWould you like to install it now?",
        u"Please install the final version of DirectX %s (%s) and execute application again.",
        u"The final version of DirectX %s (%s) is not installed.\nPlease install the final version of DirectX %s "
        u"(%s) and execute application again.",
        u"If you are using a 64-bit version of Windows, please execute 64-bit version of application.\n\nExit "
        u"the application.",
        u"[error]\n  Graphics device is lost.\n  Please execute application in a stable environment.",
        u"[warning]\n  Switching to fullscreen mode failed.\n  Would you like to continue in windowed mode?",
        u"[error]\n  %s initialization failed.\n  There may be a problem with the Graphics device or its "
        u"driver.\n  Please execute application in a stable environment.\n\n%s",
        u"\"%s capabilities\" does not meet the required environment.\nPlease execute application in a "
        u"compliant environment.\n\n%s",
        u"[error]\n  %s initialization failed.\n  There may be a problem with the Input device or its driver.\n"
        u"  Please execute application in a stable environment.",
        u"[error]\n  The playback of the movie failed.\n  File does not exist.\n\nMovie file: [%s]",
        u"[error]\n  The playback of the movie failed.\n  The required CODEC may not be installed correctly.\n\n"
        u"Movie file: [%s]",
        u"[error]\n  The loading of system config failed.",
        u"\"Display Resolution\" does not meet the required environment.\nThe graphics may not be displayed "
        u"correctly.\nContinue anyway?\n\nRequired \"Display Resolution\": %dx%d\nCurrent \"Display "
        u"Resolution\": %dx%d",
        u"Please execute application in a compliant environment.",
        u"[warning]\n  DirectSound initialization failed.\n  Application may not operate properly.\n  Continue "
        u"anyway?",
        u"[error]\n  There may be a problem with the Sound device or its driver.\n  Please execute application "
        u"in a stable environment.",
        u"Mailer execution failed.",
    },
    {
        u"[error]\n　多重起動はできません。",
        u"model : %s\nsoftware version : %s%s\nlicense : %s",
        u"",
        u"DirectX %s (%s) の最終版がインストールされていません。\n今すぐインストールしますか？",
        u"DirectX %s (%s) の最終版をインストールしてから、\n再度、アプリケーションを実行してください。",
        u"DirectX %s (%s) の最終版がインストールされていません。\nDirectX %s (%s) "
        u"の最終版をインストールしてから、\n再度、アプリケーションを実行してください。",
        u"64-bit 版 Windows をお使いの場合、\n64-bit 版のアプリケーションを実行してください。\n\n"
        u"アプリケーションを終了します。",
        u"[error]\n　グラフィック デバイスの復元処理でエラーが発生しました。\n　グラフィック "
        u"デバイスが安定動作する環境でアプリケーションを実行してください。",
        u"[warning]\n　フル スクリーン表示への切り替えに失敗しました。\n　ウィンドウ表示で続けますか？",
        u"[error]\n　%s の初期化に失敗しました。\n　グラフィック デバイスまたはドライバーに問題がある可能性が"
        u"あります。\n　グラフィック デバイスが安定動作する環境でアプリケーションを実行してください。\n\n%s",
        u"「%s グラフィック機能」が必須環境を満たしていません。\n必須環境を満たした環境で、再度、アプリケーション"
        u"を実行してください。\n\n%s",
        u"[error]\n　%s の初期化に失敗しました。\n　入力デバイスまたはドライバーに問題がある可能性があります。\n"
        u"　入力デバイスが安定動作する環境でアプリケーションを実行してください。",
        u"[error]\n　ムービーを再生できませんでした。\n　ファイルが存在しません。\n\nMovie file: [%s]",
        u"[error]\n　ムービーを再生できませんでした。\n　必要な CODEC が正しくインストールされていない可能性が"
        u"あります。\n\nMovie file: [%s]",
        u"[error]\n　システム設定ファイルのロードに失敗しました。",
        u"「画面の解像度」が必須環境を満たしていません。\nグラフィックが正しく表示されない可能性があります。\n"
        u"このまま続けますか？\n\n必要な「画面の解像度」: %dx%d\n現在の「画面の解像度」: %dx%d",
        u"必須環境を満たした環境で、再度、アプリケーションを実行してください。",
        u"[warning]\n　DirectSound の初期化に失敗しました。\n　アプリケーションが正常に動作しない可能性があります。"
        u"\n　このまま続けますか？",
        u"[error]\n　サウンド デバイスまたはドライバーに問題がある可能性があります。\n　サウンド "
        u"デバイスが安定動作する環境でアプリケーションを実行してください。",
        u"メーラーを起動できませんでした。",
    },
};

// Both halves share one index, so entries must stay in the same order in each language, and a
// translation needs the same conversions in the same order, since callers pass one argument list
// for either. An index outside the table yields an empty string, not null.
const char16_t* app_message_text_lang(int i, int japanese)
{
    if (i < 0 || i >= APP_MESSAGE_COUNT) return u"";
    // Any non-zero value selects the Japanese half, so the argument cannot index past the second
    // row.
    return k_messages[japanese ? 1 : 0][i];
}

const char16_t* app_message_text(int i) { return app_message_text_lang(i, ui_language_is_japanese()); }

void app_clear_exit_text() { std::memset(g.exit_text, 0, sizeof g.exit_text); }
const char16_t* app_exit_text() { return g.exit_text; }

// The compiler does not check the arguments against the table text, so the caller must match it:
// message 12 takes one wide string, message 15 takes four ints.
void app_set_exit_message(int i, ...)
{
    va_list ap;
    va_start(ap, i);
    platform::wfmt_v(g.exit_text, APP_EXIT_TEXT_CHARS, app_message_text(i), ap);
    va_end(ap);
}

// Entries follow the order of AppExtraMessage. The first two take one wide string each, the third
// takes no argument.
static const char16_t* const k_extra_messages[2][APP_EXTRA_MESSAGE_COUNT] = {
    {
        u"[error]\n  The loading of game data failed.\n  The file is missing or damaged.\n\nData file: [%s]",
        u"[error]\n  The data folder was not found.\n  Please install the application again.\n\nData folder: [%s]",
        u"[error]\n  The Documents folder for the save data was not found.\n  Neither HOME nor XDG_DOCUMENTS_DIR is "
        u"set.",
    },
    {
        u"[error]\n　ゲーム データのロードに失敗しました。\n　ファイルが存在しないか、壊れています。\n\nData file: [%s]",
        u"[error]\n　データ フォルダが見つかりません。\n　アプリケーションをインストールし直してください。\n\n"
        u"Data folder: [%s]",
        u"[error]\n　セーブ データを置くドキュメント フォルダが見つかりません。\n　HOME も XDG_DOCUMENTS_DIR も"
        u"設定されていません。",
    },
};

const char16_t* app_extra_message_text_lang(int i, int japanese)
{
    if (i < 0 || i >= APP_EXTRA_MESSAGE_COUNT) return u"";
    return k_extra_messages[japanese ? 1 : 0][i];
}

void app_set_exit_extra(int i, ...)
{
    va_list ap;
    va_start(ap, i);
    platform::wfmt_v(g.exit_text, APP_EXIT_TEXT_CHARS, app_extra_message_text_lang(i, ui_language_is_japanese()), ap);
    va_end(ap);
}

// Uses the native form of the path when the conversion succeeds, otherwise the path as given; a
// null path shows as empty brackets.
void app_set_exit_data_file(const char16_t* path)
{
    std::string native;
    const std::u16string shown = path && fs_native_path(path, &native) ? fs_utf8_to_utf16(native) : std::u16string(path ? path : u"");
    // The variadic call needs a plain wide pointer, not a string object; shown stays alive until
    // the formatting is done.
    app_set_exit_extra(APP_MSG_DATA_FILE, shown.c_str());
}

const char16_t* app_box_caption()
{
    const SYSTEM_CONFIG* sc = cfg_get_system();
    // Tested at each call, so the caption changes from the title text once the configuration has
    // one. The caller does not own the returned text.
    return sc->caption_wide2[0] ? sc->caption_wide2 : APP_TITLE_TEXT;
}
