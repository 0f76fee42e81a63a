/* The identifiers of the resources of md5twin's Windows programs, read by their resource script
   (cmake/windows-resources.rc.in) and by their code alike. Only preprocessor definitions: the
   resource compiler reads this file too. */
#ifndef MD5TWIN_APP_RESOURCE_IDS_H
#define MD5TWIN_APP_RESOURCE_IDS_H

/* The program's icon, in every size the icon file has. Explorer shows the icon group with the
   lowest identifier, so it is 1. */
#define IDI_MD5TWIN 1
/* The application manifest: the system looks for a program's manifest under 1
   (CREATEPROCESS_MANIFEST_RESOURCE_ID). */
#define IDR_MD5TWIN_MANIFEST 1
/* The version information (VS_VERSION_INFO, which is 1). */
#define IDV_MD5TWIN_VERSION 1

#endif
