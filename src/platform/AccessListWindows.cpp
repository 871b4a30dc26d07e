/*
 * Judges and writes Windows access lists. Each judgement, whether it starts from SDDL text or from
 * a file, ends in one routine that looks at the owner and then at each entry of the list, and
 * returns the first reason to refuse. The SID of the process's user, read once and cached, counts
 * as trusted there and is also written into the private descriptor. Descriptors come from Windows
 * as local memory, so each one has an object that frees it. Text crosses between UTF-8 and UTF-16
 * through the path conversions.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/AccessList.h"
#include "platform/System.h"

namespace conferez::platform {

namespace {

// A path serves only as the converter here: the text may be SDDL or a SID, not a file name.
std::wstring wide(const std::string& text) {
    return pathFromText(text).wstring();
}

std::string narrow(const wchar_t* text) {
    return pathText(std::filesystem::path(text));
}

// Reads the thread's last error, so it must follow the failed call directly, with no other system
// call between them.
[[noreturn]] void failSystem(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// The user of this process's token.
const std::vector<BYTE>& currentUser() {
    // Runs on the first call only; later calls share the result. If it throws, nothing is cached
    // and the next call tries again.
    static const std::vector<BYTE> user = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            failSystem("OpenProcessToken");
        DWORD size = 0;
        // With no buffer this call only reports the size needed, so its failure is expected and
        // not checked.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        const bool ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
        CloseHandle(token);
        if (!ok)
            failSystem("GetTokenInformation");
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        // The SID pointer leads into the local buffer, so its bytes are copied out before the
        // buffer goes.
        return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
    }();
    return user;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

// A SID that cannot be converted gives "?", which equals none of the SIDs compared as text, so it
// is never trusted by mistake.
std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "?";
    std::string result = narrow(text);
    LocalFree(text);
    return result;
}

// An account's name for a person to read: DOMÍNIO\nome, else its SID.
std::string accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    // A deleted account, or one whose domain cannot be reached, has no name to find; the SID still
    // identifies it.
    if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return sidText(sid);
    const std::string account = narrow(name);
    const std::string where = narrow(domain);
    // Some well-known accounts, such as Everyone, have no domain and are shown without the
    // backslash.
    return where.empty() ? account : where + "\\" + account;
}

bool isTrustedInstaller(PSID sid) {
    return sidText(sid) == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}

// WRITE_DAC and WRITE_OWNER count as writing because whoever holds either can grant themselves the
// rest.
constexpr DWORD kWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;
// On a folder: add a file (FILE_WRITE_DATA), a folder (FILE_APPEND_DATA), remove or rename one.
constexpr DWORD kChange = kWrite | FILE_DELETE_CHILD;

// The first failure decides. Entries are not weighed against each other: an allow entry for an
// outsider fails even when an earlier deny entry would cancel it, so the answer errs towards
// refusing.
std::optional<std::string> judgeDescriptor(PSECURITY_DESCRIPTOR descriptor, Judgement what) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted))
        owner = nullptr;
    const PSID user = const_cast<BYTE*>(currentUser().data());
    // Who may hold rights without failing. The extra accounts depend on the question:
    // TrustedInstaller for Change, the file's owner for ReadOrWrite.
    const auto trusted = [&](PSID sid) {
        if (EqualSid(sid, user) || isWellKnown(sid, WinLocalSystemSid) ||
            isWellKnown(sid, WinBuiltinAdministratorsSid))
            return true;
        if (what == Judgement::Change)
            return isTrustedInstaller(sid);
        // The owner's own entries: by its SID or as OWNER RIGHTS.
        return (owner != nullptr && EqualSid(sid, owner)) || sidText(sid) == "S-1-3-4";
    };
    // An owner can normally rewrite the access list whatever its entries say, so a foreign owner
    // fails before the list is read.
    if (what == Judgement::Change && owner != nullptr && !trusted(owner))
        return "pertence a " + accountName(owner) + ", que pode mudar quem o altera";
    BOOL present = FALSE;
    PACL list = nullptr;
    // An absent or null list grants everyone full access. An empty list is the opposite: it grants
    // nobody anything, and passes through the loop below.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present ||
        list == nullptr)
        return std::string("não tem lista de acesso: qualquer usuário pode lê-lo e alterá-lo");
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    for (DWORD k = 0; k < list->AceCount; ++k) {
        void* entry = nullptr;
        if (!GetAce(list, k, &entry))
            return std::string("a lista de acesso não pôde ser lida");
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue;  // for what is created inside, not for this one
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE: {
                auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
                const PSID sid = &allowed->SidStart;
                DWORD mask = allowed->Mask;
                // Turns generic rights into file rights, which the tests below look for.
                // GENERIC_WRITE (0x40000000) becomes FILE_GENERIC_WRITE, which holds
                // FILE_WRITE_DATA (0x2); unmapped, it would match no bit of kWrite.
                MapGenericMask(&mask, &mapping);
                if (trusted(sid))
                    break;
                // Reading is tested first, so an entry that allows both is reported as reading.
                // Change does not look at reading at all.
                if (what == Judgement::ReadOrWrite && (mask & FILE_READ_DATA))
                    return "a lista de acesso permite a " + accountName(sid) + " ler";
                // An entry with only FILE_DELETE_CHILD fails Change but not ReadOrWrite.
                if (mask & (what == Judgement::Change ? kChange : kWrite))
                    return "a lista de acesso permite a " + accountName(sid) + " alterar";
                break;
            }
            // Whether these grant anything can depend on conditions or object types not evaluated
            // here, so they fail whoever they name.
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
                return std::string(
                    "a lista de acesso tem uma permissão condicional, que o "
                    "conferez não sabe julgar");
            default:
                break;  // deny, audit, label: they give nobody access
        }
    }
    return std::nullopt;
}

// Frees what Windows allocated with LocalAlloc, also when an exception passes. It starts null so
// that a failed call leaves nothing to free.
struct LocalMemory {
    void* memory = nullptr;
    ~LocalMemory() {
        if (memory)
            LocalFree(memory);
    }
};

// For a folder this gives D:P(A;OICI;FA;;;user SID)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA). P blocks
// inheritance from above; OICI passes each entry on to files and folders inside. For a file that
// field is empty: (A;;FA;;;SY).
std::wstring privateText(bool folder) {
    const std::wstring inherit = folder ? L"OICI" : L"";
    const std::wstring user = wide(currentUserSid());
    return L"D:P(A;" + inherit + L";FA;;;" + user + L")(A;" + inherit + L";FA;;;SY)(A;" + inherit +
           L";FA;;;BA)";
}

}  // namespace

std::string currentUserSid() {
    return sidText(const_cast<BYTE*>(currentUser().data()));
}

std::optional<std::string> judgeDescriptorText(const std::string& sddl, Judgement what) {
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1,
                                                              &descriptor.memory, nullptr))
        throw std::invalid_argument("not a security descriptor: " + sddl);
    return judgeDescriptor(descriptor.memory, what);
}

std::optional<std::string> judgeFile(const std::filesystem::path& path, Judgement what) {
    LocalMemory descriptor;
    // The error comes as the return value, not through GetLastError. Owner and list are not asked
    // for separately, since the judgement takes them from the descriptor.
    const DWORD error = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        nullptr, nullptr, nullptr, nullptr, &descriptor.memory);
    if (error != ERROR_SUCCESS)
        return "a lista de acesso não pôde ser lida (" +
               std::system_category().message(static_cast<int>(error)) + ")";
    return judgeDescriptor(descriptor.memory, what);
}

PrivateDescriptor::PrivateDescriptor(bool folder) {
    // On failure the constructor throws, so the destructor does not run.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            privateText(folder).c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
        failSystem("ConvertStringSecurityDescriptorToSecurityDescriptor");
}

PrivateDescriptor::~PrivateDescriptor() {
    LocalFree(descriptor_);
}

std::string fileDescriptorText(const std::filesystem::path& path) {
    LocalMemory descriptor;
    // The same parts are read and converted, so the text holds owner and access list but no group
    // or audit entries.
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, parts, nullptr, nullptr,
                                              nullptr, nullptr, &descriptor.memory);
    if (error != ERROR_SUCCESS)
        throw std::system_error(static_cast<int>(error), std::system_category(), pathText(path));
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.memory, SDDL_REVISION_1,
                                                              parts, &text, nullptr))
        failSystem(pathText(path));
    std::string result = narrow(text);
    LocalFree(text);
    return result;
}

void setFileDescriptorText(const std::filesystem::path& path, const std::string& sddl) {
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1,
                                                              &descriptor.memory, nullptr))
        throw std::invalid_argument("not a security descriptor: " + sddl);
    // The list is always written; owner and protection join only when the text carries them.
    SECURITY_INFORMATION parts = DACL_SECURITY_INFORMATION;
    PSID owner = nullptr;
    PACL list = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor.memory, &owner, &defaulted) && owner != nullptr)
        parts |= OWNER_SECURITY_INFORMATION;
    GetSecurityDescriptorDacl(descriptor.memory, &present, &list, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Protection is a flag of the descriptor, not of the list, so it must be passed on explicitly.
    // Without it the file would take on its folder's inheritable entries again.
    if (GetSecurityDescriptorControl(descriptor.memory, &control, &revision) &&
        (control & SE_DACL_PROTECTED))
        parts |= PROTECTED_DACL_SECURITY_INFORMATION;
    // The call takes a non-const name, hence a writable copy.
    std::wstring name = path.wstring();
    const DWORD error = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, parts, owner, nullptr,
                                              present ? list : nullptr, nullptr);
    if (error != ERROR_SUCCESS)
        throw std::system_error(static_cast<int>(error), std::system_category(), pathText(path));
}

}  // namespace conferez::platform
