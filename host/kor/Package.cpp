// The package's own unit; its initialization runs when the package is loaded.
namespace Pkg_kor {
extern const char* const PackageName = "_kor.bpl";
}
