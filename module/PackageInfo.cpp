// The package identity of PKG_FAI13000.bpl. It lives in a section of its own
// so that the host reads it from the file, before any code of the module has
// run and without loading it (docs/packages.md describes the record).
//
// The required packages here, the REQUIRES list in CMakeLists.txt and the
// file's DT_NEEDED entries say the same thing; the tests check that they agree.
namespace Pkg_Fai13000 {
namespace {
[[gnu::used, gnu::section(".bplinfo")]] const char PackageInfo[] =
    "BPLINFO/1\n"
    "Name=PKG_FAI13000.bpl\n"
    "PackageUnit=Pkg_Fai13000\n"
    "Kind=package\n"
    "RunOnly=true\n"
    "NeverBuild=true\n"
    "Contains=Pkg_Fai13000\n"
    "Contains=Cli_Fai13000\n"
    "Contains=SysInit\n"
    "Requires=_kor.bpl\n"
    "Requires=_rtl.bpl\n"
    "Requires=_qr.bpl\n"
    "Requires=_lib.bpl\n"
    "Requires=_ger.bpl\n"
    "Requires=_frm.bpl\n"
    "Requires=_db.bpl\n"
    "Requires=_vcl.bpl\n"
    "Version=6.0.3.0\n"
    "FileVersion=6.00.003\n"
    "ProductVersion=6.00.003\n"
    "Language=pt-BR\n"
    "LanguageId=0x0416\n"
    "CodePage=1252\n"
    "ScreenCaption=Resumo de Faturamento\n"
    "ScreenCode=FAI13000\n";
}  // namespace
}  // namespace Pkg_Fai13000
