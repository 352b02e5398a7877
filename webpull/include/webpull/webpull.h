/* Webpull: HTTP downloads into local files, one background worker per task.
 *
 * A task is opened, initialised with a URL and a local path, started, polled
 * for its progress and finally released and closed. The file is received into
 * a work file beside the local path (".NAME.part", with the server's
 * validator in ".NAME.tag"; NAME is a digest of the file name when that would
 * be too long) and renamed over it only when it is complete: a 200 answer
 * (or a 206 that is exactly the rest of a kept part) in identity coding,
 * whose announced length (or last chunk) came whole. Any other answer (204,
 * 304, 203, 3xx pages, encoded bodies, lengths or ranges that do not add
 * up) is a failed attempt; an empty body is an empty file. A failed
 * download leaves an existing file untouched. A task stopped by
 * HTTP_Task_Release, or a program that ended, leaves the work file, and the
 * next task for the same local path and URL resumes it with a range request
 * guarded by If-Range; a download given up removes it.
 *
 * All tasks of a process share their connections: a later task to the same
 * server reuses a kept-alive connection (HTTP/2 where a TLS server offers
 * it), so many small files cost one connection, not one each.
 *
 * Text arguments are narrow text in the ANSI code page; the local path may be
 * written Windows-style (backslashes, any letter case), as the updater does.
 */
#ifndef WEBPULL_WEBPULL_H
#define WEBPULL_WEBPULL_H

#include <stdint.h>

#if defined(_WIN32)
#define WEBPULL_CALL __stdcall
#if defined(WEBPULL_BUILDING)
#define WEBPULL_API __declspec(dllexport)
#else
#define WEBPULL_API __declspec(dllimport)
#endif
#else
#define WEBPULL_CALL
#define WEBPULL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A task handle; 0 is never a valid task. */
typedef intptr_t HTTP_TASK;

/* Task states reported by HTTP_Task_GetStatus. */
enum {
  HTTP_TASK_CONNECTING = 0, /* started, no body byte received yet */
  HTTP_TASK_RECEIVING = 1,  /* body bytes arriving */
  HTTP_TASK_FAILED = 2,     /* every attempt failed (or unknown handle) */
  HTTP_TASK_COMPLETE = 3,   /* the whole file is in the local path */
  /* The server answered 304 to a request made with HTTP_Task_SetCondition:
   * the caller's kept copy is current; the local path was not touched. */
  HTTP_TASK_NOT_MODIFIED = 4
};

/* Called once on the task's worker thread when the download has failed for
 * good (every attempt failed, or the server answered that the file is not
 * there, 404 or 410, which is never tried again), just before the status
 * becomes HTTP_TASK_FAILED: the task,
 * the last transfer error (a libcurl error code) and the HTTP status of the
 * last answer (0 when there was none). Not called for a released task. */
typedef void(WEBPULL_CALL* HTTP_ERROR_CALLBACK)(HTTP_TASK task, int error, int httpStatus);

WEBPULL_API HTTP_TASK WEBPULL_CALL HTTP_Task_Open(void);
/* The two last texts are reserved and may be empty or null. */
WEBPULL_API void WEBPULL_CALL HTTP_Task_Init(HTTP_TASK task, const char* url, const char* localPath,
                                             const char* reserved1, const char* reserved2);
WEBPULL_API void WEBPULL_CALL HTTP_SetErrorCB(HTTP_TASK task, HTTP_ERROR_CALLBACK callback);
/* An attempt whose transfer is slower than `bytesPerSecond` for `seconds`
 * in a row (waiting for the answer included) is given up like a cut
 * connection: it is retried, and the task fails when every attempt failed.
 * Defaults: HTTP_LOW_SPEED_LIMIT bytes a second for HTTP_LOW_SPEED_TIME
 * seconds; a value of 0 or less keeps the default, so a transfer can never
 * wait without bound. Call before HTTP_Task_Execute. Added after the first
 * version of the library: callers that load it at run time look it up and
 * go on without it when an older library lacks it. */
enum { HTTP_LOW_SPEED_LIMIT = 1024, HTTP_LOW_SPEED_TIME = 30 };
WEBPULL_API void WEBPULL_CALL HTTP_Task_SetLowSpeed(HTTP_TASK task, int bytesPerSecond, int seconds);
/* Functions added after the first version of the library; callers that
 * load it at run time look them up and go on without them when an older
 * library lacks them. All are called before HTTP_Task_Execute unless said
 * otherwise.
 *
 * HTTP_SetDoneCB: called once on the task's worker thread when the task has
 * ended (complete, failed or not modified), just after its status says so,
 * with the task and that status. Not called for a released task. */
typedef void(WEBPULL_CALL* HTTP_DONE_CALLBACK)(HTTP_TASK task, int status);
WEBPULL_API void WEBPULL_CALL HTTP_SetDoneCB(HTTP_TASK task, HTTP_DONE_CALLBACK callback);
/* Asks for the file only when it differs from the copy the caller kept:
 * If-None-Match with `etag` and If-Modified-Since with `lastModified` (each
 * sent when not empty and fit for a header line; null counts as empty). A
 * 304 to such a request ends the task as HTTP_TASK_NOT_MODIFIED; a 304 to a
 * request without a condition stays a failed attempt. */
WEBPULL_API void WEBPULL_CALL HTTP_Task_SetCondition(HTTP_TASK task, const char* etag, const char* lastModified);
/* The ETag (HTTP_FIELD_ETAG) or Last-Modified (HTTP_FIELD_LAST_MODIFIED)
 * field of the answer a complete task's file came with, for a later
 * HTTP_Task_SetCondition. Copies at most `size` - 1 bytes and a zero into
 * `buffer` (when `size` > 0) and returns the field's whole length: 0 when
 * the answer had none or the task is not complete. */
enum { HTTP_FIELD_ETAG = 0, HTTP_FIELD_LAST_MODIFIED = 1 };
WEBPULL_API int WEBPULL_CALL HTTP_Task_GetAnswerField(HTTP_TASK task, int field, char* buffer, int size);
/* Caps the task's receiving rate at `bytesPerSecond` (0 or less: no cap).
 * The low-speed limit is lowered to half the cap when it stands above it. */
WEBPULL_API void WEBPULL_CALL HTTP_Task_SetMaxRate(HTTP_TASK task, int64_t bytesPerSecond);
/* With `on` non-zero the file's bytes are flushed to the disk on the task's
 * worker before it is renamed into the local path, so that a caller can
 * sync many downloads at once instead of one after the other. */
WEBPULL_API void WEBPULL_CALL HTTP_Task_SetSync(HTTP_TASK task, int on);

/* Starts the transfer in the background; non-zero when it was started. */
WEBPULL_API int WEBPULL_CALL HTTP_Task_Execute(HTTP_TASK task);
/* Size of the whole file in bytes; 0 while it is not known. */
WEBPULL_API int64_t WEBPULL_CALL HTTP_Task_GetTotalFileSize(HTTP_TASK task);
/* Bytes of the file received so far. */
WEBPULL_API int64_t WEBPULL_CALL HTTP_Task_GetTotalHaveFileSize(HTTP_TASK task);
WEBPULL_API int WEBPULL_CALL HTTP_Task_GetStatus(HTTP_TASK task);
/* Seconds until completion at the current rate; -1 while unknown. */
WEBPULL_API int WEBPULL_CALL HTTP_Task_GetTimeLeft(HTTP_TASK task);
/* Seconds since HTTP_Task_Execute (frozen when the task ends). */
WEBPULL_API int WEBPULL_CALL HTTP_Task_GetTimeRuned(HTTP_TASK task);
/* Bytes per second over the last few seconds (the average once complete). */
WEBPULL_API double WEBPULL_CALL HTTP_Task_GetDownloadRate(HTTP_TASK task);
/* Stops a transfer that is still running and waits for its worker; what an
 * unfinished transfer received stays for a later task when it can be
 * resumed (the server named a validator), and is removed otherwise. */
WEBPULL_API void WEBPULL_CALL HTTP_Task_Release(HTTP_TASK task);
/* Forgets the handle (releasing the task first when needed). */
WEBPULL_API void WEBPULL_CALL HTTP_Task_Close(HTTP_TASK task);

/* Function types, for callers that load the library at run time. */
typedef HTTP_TASK(WEBPULL_CALL* PFN_HTTP_Task_Open)(void);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_Init)(HTTP_TASK, const char*, const char*, const char*, const char*);
typedef void(WEBPULL_CALL* PFN_HTTP_SetErrorCB)(HTTP_TASK, HTTP_ERROR_CALLBACK);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_SetLowSpeed)(HTTP_TASK, int, int);
typedef int(WEBPULL_CALL* PFN_HTTP_Task_Execute)(HTTP_TASK);
typedef int64_t(WEBPULL_CALL* PFN_HTTP_Task_GetTotalFileSize)(HTTP_TASK);
typedef int64_t(WEBPULL_CALL* PFN_HTTP_Task_GetTotalHaveFileSize)(HTTP_TASK);
typedef int(WEBPULL_CALL* PFN_HTTP_Task_GetStatus)(HTTP_TASK);
typedef int(WEBPULL_CALL* PFN_HTTP_Task_GetTimeLeft)(HTTP_TASK);
typedef int(WEBPULL_CALL* PFN_HTTP_Task_GetTimeRuned)(HTTP_TASK);
typedef double(WEBPULL_CALL* PFN_HTTP_Task_GetDownloadRate)(HTTP_TASK);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_Release)(HTTP_TASK);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_Close)(HTTP_TASK);
typedef void(WEBPULL_CALL* PFN_HTTP_SetDoneCB)(HTTP_TASK, HTTP_DONE_CALLBACK);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_SetCondition)(HTTP_TASK, const char*, const char*);
typedef int(WEBPULL_CALL* PFN_HTTP_Task_GetAnswerField)(HTTP_TASK, int, char*, int);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_SetMaxRate)(HTTP_TASK, int64_t);
typedef void(WEBPULL_CALL* PFN_HTTP_Task_SetSync)(HTTP_TASK, int);

#ifdef __cplusplus
}
#endif

#endif /* WEBPULL_WEBPULL_H */
