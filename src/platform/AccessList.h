#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Windows only: the access lists of files and folders, as conferez judges and writes them.
namespace conferez::platform {

// What a judgement asks. ReadOrWrite: whether anyone but the owner, this user, SYSTEM and
// Administrators may read or write it (a private file). Change: whether anyone but this user,
// SYSTEM, Administrators and TrustedInstaller owns it or may write it, or add, rename or remove a
// file in it (an option file, the program's folder). Deny entries are never counted against it.
enum class Judgement { ReadOrWrite, Change };

// Why the security descriptor in SDDL fails the judgement, in Portuguese; nullopt when it passes.
// Raises std::invalid_argument when the text is not a descriptor.
std::optional<std::string> judgeDescriptorText(const std::string& sddl, Judgement what);

// The same for the descriptor of a file or folder; one that cannot be read fails.
std::optional<std::string> judgeFile(const std::filesystem::path& path, Judgement what);

// The SID of this process's user, as text (S-1-5-21-...).
std::string currentUserSid();

// The descriptor that conferez gives what it creates privately: protected (nothing inherited),
// full control for this user, SYSTEM and Administrators, nobody else; a folder passes it on to
// what is created in it.
class PrivateDescriptor {
  public:
    explicit PrivateDescriptor(bool folder);
    ~PrivateDescriptor();
    PrivateDescriptor(const PrivateDescriptor&) = delete;
    PrivateDescriptor& operator=(const PrivateDescriptor&) = delete;
    void* get() const { return descriptor_; }

  private:
    void* descriptor_ = nullptr;
};

// The owner and access list of a file as SDDL, and a new access list (and owner, when the text
// names one) for it. Raise std::system_error.
std::string fileDescriptorText(const std::filesystem::path& path);
void setFileDescriptorText(const std::filesystem::path& path, const std::string& sddl);

}  // namespace conferez::platform
