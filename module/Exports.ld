/* The unit table's export carries a leading "@", which no compiler can spell
   and which GNU ld reads as a version separator; gold takes it as a plain name
   in a script assignment. The placeholder itself is kept out of the dynamic
   symbol table by Exports.map. */
"@GetPackageInfoTable" = Pkg_Fai13000_GetPackageInfoTable;
