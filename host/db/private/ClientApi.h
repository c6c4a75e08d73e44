#pragma once
// The engines' C clients, called by the database layer beside Qt's drivers:
// loaded when a Firebird or PostgreSQL connection first needs them, so that
// a SQLite run never maps them (nor libpq's TLS, Kerberos and LDAP). Qt's
// drivers link the same sonames, so a handle of theirs is one of these.
#include <firebird/Interface.h>
#include <ibase.h>
#include <libpq-fe.h>

#include "LazyLib.h"

namespace Db {
RTL_LAZY_FUNCTION_IN(FBCLIENT_SONAME, Firebird, fb_get_master_interface)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, fb_interpret)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_attach_database)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_commit_transaction)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_database_info)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_detach_database)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_drop_database)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_allocate_statement)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_describe_bind)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_execute)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_execute_immediate)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_free_statement)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_dsql_prepare)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_encode_timestamp)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_rollback_transaction)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_start_transaction)
RTL_LAZY_FUNCTION(FBCLIENT_SONAME, isc_vax_integer)
RTL_LAZY_FUNCTION(PQ_SONAME, PQconninfoFree)
RTL_LAZY_FUNCTION(PQ_SONAME, PQconninfoParse)
RTL_LAZY_FUNCTION(PQ_SONAME, PQfreemem)
RTL_LAZY_FUNCTION(PQ_SONAME, PQstatus)
}  // namespace Db
