<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>TAskBindDeviceDialog</name>
    <message>
        <source>Prompt</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>Your device aren&apos;t bound to any account!</source>
        <translation>Your device aren&apos;t bound to any account!</translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>Bind the account</source>
        <translation>Bind the account</translation>
    </message>
</context>
<context>
    <name>TBrowserWidget</name>
    <message>
        <source>Are you sure to leave the payment page?</source>
        <translation>Are you sure to leave the payment page?</translation>
    </message>
    <message>
        <source>if time-out for the payment, the order will be invalid and cancelled, please pay soon</source>
        <translation>if time-out for the payment, the order will be invalid and cancelled, please pay soon</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>Please install QQ</source>
        <translation>Please install QQ</translation>
    </message>
    <message>
        <source>Image size cannot be lager than %1MB</source>
        <translation>Image size cannot be lager than %1MB</translation>
    </message>
    <message>
        <source>Cannot open file</source>
        <translation>Cannot open file</translation>
    </message>
    <message>
        <source>Unsupported format</source>
        <translation>Unsupported format</translation>
    </message>
    <message>
        <source>Images (</source>
        <translation>Images (</translation>
    </message>
</context>
<context>
    <name>TCenterWidget</name>
    <message>
        <source>Invalid file</source>
        <translation>Invalid file</translation>
    </message>
    <message>
        <source>Load content fail</source>
        <translation>Load content fail</translation>
    </message>
    <message>
        <source>Invalid content</source>
        <translation>Invalid content</translation>
    </message>
</context>
<context>
    <name>TColorPickerPopup</name>
    <message>
        <source>Theme color</source>
        <translation>Theme color</translation>
    </message>
    <message>
        <source>Standard color</source>
        <translation>Standard color</translation>
    </message>
</context>
<context>
    <name>TColorPickerWidget</name>
    <message>
        <source>Red:</source>
        <translation>Red:</translation>
    </message>
    <message>
        <source>Green:</source>
        <translation>Green:</translation>
    </message>
    <message>
        <source>Blue:</source>
        <translation>Blue:</translation>
    </message>
</context>
<context>
    <name>TCommonApp</name>
    <message>
        <source>Follow system</source>
        <translation>Follow system</translation>
    </message>
</context>
<context>
    <name>TControlWidget</name>
    <message>
        <source>Orignal Size</source>
        <translation>Orignal Size</translation>
    </message>
    <message>
        <source>Fit Size</source>
        <translation>Fit Size</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Previous Image</source>
        <translation>Previous Image</translation>
    </message>
    <message>
        <source>Next Image</source>
        <translation>Next Image</translation>
    </message>
    <message>
        <source>Left Rotate</source>
        <translation>Left Rotate</translation>
    </message>
    <message>
        <source>Right Rotate</source>
        <translation>Right Rotate</translation>
    </message>
</context>
<context>
    <name>TDeviceGoodsTableView</name>
    <message>
        <source>Item name</source>
        <translation>Item name</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Publisher</translation>
    </message>
    <message>
        <source>Edition</source>
        <translation>Edition</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Order time</source>
        <translation>Order time</translation>
    </message>
</context>
<context>
    <name>TDeviceGoodsView</name>
    <message>
        <source>Please select goods</source>
        <translation>Please select goods</translation>
    </message>
    <message>
        <source>Cannot delete cloud goods</source>
        <translation>Cannot delete cloud goods</translation>
    </message>
    <message>
        <source>Sure to delete?</source>
        <translation>Sure to delete?</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>Prompt</translation>
    </message>
</context>
<context>
    <name>TDeviceWidget</name>
    <message>
        <source>Brand:</source>
        <translation>Brand:</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>ZAV</source>
        <translation>ZAV</translation>
    </message>
    <message>
        <source>ZOZU</source>
        <translation>ZOZU</translation>
    </message>
    <message>
        <source>Storage options</source>
        <translation>Storage options</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>TDownloadFinishedWidget</name>
    <message>
        <source>Item name</source>
        <translation>Item name</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Publisher</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Download time</source>
        <translation>Download time</translation>
    </message>
    <message>
        <source>Just now</source>
        <translation>Just now</translation>
    </message>
    <message>
        <source>%1 Minute ago</source>
        <translation>%1 Minute ago</translation>
    </message>
    <message>
        <source>%1 hour ago</source>
        <translation>%1 hour ago</translation>
    </message>
</context>
<context>
    <name>TDownloadWidget</name>
    <message>
        <source>Awaiting Download</source>
        <translation>Awaiting Download</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Downloaded</translation>
    </message>
</context>
<context>
    <name>TDownloadingWidget</name>
    <message>
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Item name</source>
        <translation>Item name</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Start all</source>
        <translation>Start all</translation>
    </message>
    <message>
        <source>Pause all</source>
        <translation>Pause all</translation>
    </message>
    <message>
        <source>Maximum active downloads:</source>
        <translation>Maximum active downloads:</translation>
    </message>
    <message>
        <source>Prepare</source>
        <translation>Prepare</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>Pausing</source>
        <translation>Pausing</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Aborting</source>
        <translation>Aborting</translation>
    </message>
    <message>
        <source>Aborted</source>
        <translation>Aborted</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
</context>
<context>
    <name>TFeedbackWidget</name>
    <message>
        <source>Picture muse be less than 2MB and of jpg,png format.</source>
        <translation>Picture muse be less than 2MB and of jpg,png format.</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>Types of feedback:</source>
        <translation>Types of feedback:</translation>
    </message>
    <message>
        <source>Contents of feedback:</source>
        <translation>Contents of feedback:</translation>
    </message>
    <message>
        <source>Contact:</source>
        <translation>Contact:</translation>
    </message>
    <message>
        <source>Picture:</source>
        <translation>Picture:</translation>
    </message>
    <message>
        <source>About products</source>
        <translation>About products</translation>
    </message>
    <message>
        <source>Program error</source>
        <translation>Program error</translation>
    </message>
    <message>
        <source>Else</source>
        <translation>Else</translation>
    </message>
    <message>
        <source>Your advice and suggestions will help us grow</source>
        <translation>Your advice and suggestions will help us grow</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>Please enter your phone</source>
        <translation>Please enter your phone</translation>
    </message>
    <message>
        <source>Please enter your email</source>
        <translation>Please enter your email</translation>
    </message>
    <message>
        <source>Invalid image</source>
        <translation>Invalid image</translation>
    </message>
    <message>
        <source>Image size cannot be lager than 2MB</source>
        <translation>Image size cannot be lager than 2MB</translation>
    </message>
    <message>
        <source>Select image</source>
        <translation>Select image</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Please enter your feedback</source>
        <translation>Please enter your feedback</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>Email can&apos;t be empty</translation>
    </message>
    <message>
        <source>Cellhone No can&apos;t be empty</source>
        <translation>Cellhone No can&apos;t be empty</translation>
    </message>
    <message>
        <source>Invalid email address</source>
        <translation>Invalid email address</translation>
    </message>
    <message>
        <source>Invalid phone number</source>
        <translation>Invalid phone number</translation>
    </message>
    <message>
        <source>Submitting,please wait</source>
        <translation>Submitting,please wait</translation>
    </message>
    <message>
        <source>Submit fail</source>
        <translation>Submit fail</translation>
    </message>
    <message>
        <source>Submit success,we will take care of your feedback as soon as possible</source>
        <translation>Submit success,we will take care of your feedback as soon as possible</translation>
    </message>
</context>
<context>
    <name>TFlashPlayer</name>
    <message>
        <source>load ocx failed!!!!!</source>
        <translation>load ocx failed!!!!!</translation>
    </message>
    <message>
        <source>This item needs a Flash player, which is not available.</source>
        <translation>This item needs a Flash player, which is not available.</translation>
    </message>
    <message>
        <source>This Flash item cannot be played.</source>
        <translation>This Flash item cannot be played.</translation>
    </message>
</context>
<context>
    <name>THttpReply</name>
    <message>
        <source>request time out!</source>
        <translation>request time out!</translation>
    </message>
</context>
<context>
    <name>TImageViewManager</name>
    <message>
        <source>This image cannot be shown.</source>
        <translation>This image cannot be shown.</translation>
    </message>
    <message>
        <source>Loading progress:%1%</source>
        <translation>Loading progress:%1%</translation>
    </message>
    <message>
        <source>Parsing...</source>
        <translation>Parsing...</translation>
    </message>
</context>
<context>
    <name>TLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Please enter your account</source>
        <translation>Please enter your account</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>Please enter your password</translation>
    </message>
    <message>
        <source>Remember password</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>Auto login</source>
        <translation>Auto login</translation>
    </message>
    <message>
        <source>Forget password</source>
        <translation>Forget password</translation>
    </message>
    <message>
        <source>Sign up for free</source>
        <translation>Sign up for free</translation>
    </message>
    <message>
        <source>Device already binded,disconnect first</source>
        <translation>Device already binded,disconnect first</translation>
    </message>
    <message>
        <source>Already login</source>
        <translation>Already login</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>Logining account differs with the bound account</source>
        <translation>Logining account differs with the bound account</translation>
    </message>
    <message>
        <source>Server exception</source>
        <translation>Server exception</translation>
    </message>
</context>
<context>
    <name>TLoginMenuWidget</name>
    <message>
        <source>My Account</source>
        <translation>My Account</translation>
    </message>
    <message>
        <source>Switch Account</source>
        <translation>Switch Account</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Logout</translation>
    </message>
</context>
<context>
    <name>TMenuDeviceWidget</name>
    <message>
        <source>Please Connect Device</source>
        <translation>Please Connect Device</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Invalid device</source>
        <translation>Invalid device</translation>
    </message>
</context>
<context>
    <name>TMenuLoginWidget</name>
    <message>
        <source>Unlogin</source>
        <translation>Unlogin</translation>
    </message>
</context>
<context>
    <name>TMenuSearchWidget</name>
    <message>
        <source>Goods</source>
        <translation>Goods</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Store</translation>
    </message>
    <message>
        <source>Book name</source>
        <translation>Book name</translation>
    </message>
    <message>
        <source>Store name</source>
        <translation>Store name</translation>
    </message>
</context>
<context>
    <name>TMenuWidget</name>
    <message>
        <source>Bind this device to your account?</source>
        <translation>Bind this device to your account?</translation>
    </message>
    <message>
        <source>Bind device</source>
        <translation>Bind device</translation>
    </message>
</context>
<context>
    <name>TMessageBox</name>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Abnormal</source>
        <translation>Abnormal</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>TMessageDialog</name>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>TMessageItemWidget</name>
    <message>
        <source>show detail</source>
        <translation>show detail</translation>
    </message>
</context>
<context>
    <name>TNavigationItemWidget</name>
    <message>
        <source>ZAV store</source>
        <translation>ZAV store</translation>
    </message>
    <message>
        <source>Bookstores</source>
        <translation>Bookstores</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Cart</source>
        <translation>Cart</translation>
    </message>
    <message>
        <source>Recommendations</source>
        <translation>Recommendations</translation>
    </message>
    <message>
        <source>My</source>
        <translation>My</translation>
    </message>
</context>
<context>
    <name>TNavigationWidget</name>
    <message>
        <source>Please connect device</source>
        <translation>Please connect device</translation>
    </message>
</context>
<context>
    <name>TNetworkErrorHelper</name>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Device model does not exist</source>
        <translation>Device model does not exist</translation>
    </message>
    <message>
        <source>Device does not exist</source>
        <translation>Device does not exist</translation>
    </message>
    <message>
        <source>Device brand does not exist</source>
        <translation>Device brand does not exist</translation>
    </message>
    <message>
        <source>Not purchased</source>
        <translation>Not purchased</translation>
    </message>
    <message>
        <source>Invalid device info</source>
        <translation>Invalid device info</translation>
    </message>
    <message>
        <source>Account is not activated</source>
        <translation>Account is not activated</translation>
    </message>
    <message>
        <source>Account is frozen</source>
        <translation>Account is frozen</translation>
    </message>
    <message>
        <source>Account does not exist</source>
        <translation>Account does not exist</translation>
    </message>
    <message>
        <source>Incorrect password</source>
        <translation>Incorrect password</translation>
    </message>
    <message>
        <source>Account is locked</source>
        <translation>Account is locked</translation>
    </message>
    <message>
        <source>Account type mismath</source>
        <translation>Account type mismath</translation>
    </message>
    <message>
        <source>System busy</source>
        <translation>System busy</translation>
    </message>
</context>
<context>
    <name>TNetworkFileIO</name>
    <message>
        <source>network error or the file is missing</source>
        <translation>network error or the file is missing</translation>
    </message>
</context>
<context>
    <name>TOfficeAppManager</name>
    <message>
        <source>Office documents are shown with LibreOffice, which is not installed.</source>
        <translation>Office documents are shown with LibreOffice, which is not installed.</translation>
    </message>
</context>
<context>
    <name>TOfficeDocumentWindow</name>
    <message>
        <source>This document could not be shown.</source>
        <translation>This document could not be shown.</translation>
    </message>
    <message>
        <source>Converting document...</source>
        <translation>Converting document...</translation>
    </message>
</context>
<context>
    <name>TPDFReaderControl</name>
    <message>
        <source>Loading progress:%1%</source>
        <translation>Loading progress:%1%</translation>
    </message>
</context>
<context>
    <name>TPageSelectWidget</name>
    <message>
        <source>Prev</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Go to Page</source>
        <translation>Go to Page</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Go</translation>
    </message>
</context>
<context>
    <name>TPagedTableWidget</name>
    <message>
        <source>Open download directory</source>
        <translation>Open download directory</translation>
    </message>
    <message>
        <source>This directory only storage ZOZU files,please check the zav directory in your device for ZAV files</source>
        <translation>This directory only storage ZOZU files,please check the zav directory in your device for ZAV files</translation>
    </message>
</context>
<context>
    <name>TPdfDialog</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>close</source>
        <translation>close</translation>
    </message>
    <message>
        <source>restore</source>
        <translation>restore</translation>
    </message>
</context>
<context>
    <name>TPdfReaderWidget</name>
    <message>
        <source>打开PDF失败！</source>
        <translation>Failed to open the PDF!</translation>
    </message>
    <message>
        <source>search text can&apos;t be empty!</source>
        <translation>search text can&apos;t be empty!</translation>
    </message>
    <message>
        <source>No match text!</source>
        <translation>No match text!</translation>
    </message>
    <message>
        <source>warning! low disk space to preview, plase clean temp directory of system!</source>
        <translation>warning! low disk space to preview, plase clean temp directory of system!</translation>
    </message>
</context>
<context>
    <name>TPdfSearchWidget</name>
    <message>
        <source>Input key word</source>
        <translation>Input key word</translation>
    </message>
</context>
<context>
    <name>TPlayerManager</name>
    <message>
        <source>File not found</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>Invalid play file</source>
        <translation>Invalid play file</translation>
    </message>
    <message>
        <source>Content loading failed</source>
        <translation>Content loading failed</translation>
    </message>
    <message>
        <source>Invalid content</source>
        <translation>Invalid content</translation>
    </message>
</context>
<context>
    <name>TPlayerWidget</name>
    <message>
        <source>Version choice</source>
        <translation>Version choice</translation>
    </message>
</context>
<context>
    <name>TReadyDownWidget</name>
    <message>
        <source>Order Time</source>
        <translation>Order Time</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Item Name</source>
        <translation>Item Name</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Add All</source>
        <translation>Add All</translation>
    </message>
    <message>
        <source>Awaiting download</source>
        <translation>Awaiting download</translation>
    </message>
</context>
<context>
    <name>TSettingAboutWidget</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>Current Version : </source>
        <translation>Current Version : </translation>
    </message>
    <message>
        <source>Company : </source>
        <translation>Company : </translation>
    </message>
    <message>
        <source>Website : </source>
        <translation>Website : </translation>
    </message>
    <message>
        <source>Email : </source>
        <translation>Email : </translation>
    </message>
    <message>
        <source>Software License Agreement for Tavelo Suite</source>
        <translation>Software License Agreement for Tavelo Suite</translation>
    </message>
    <message>
        <source>Tips for Upgrade:</source>
        <translation>Tips for Upgrade:</translation>
    </message>
    <message>
        <source>If there is an upgrade reminder for Tavelo Suite, you can choose to upgrade. If you click Install, the old version will be uninstalled while you install the new one, please remember not to interrupt while installing, if interrupted accidently, please uninstall the software first, and then try to reinstall it.</source>
        <translation>If there is an upgrade reminder for Tavelo Suite, you can choose to upgrade. If you click Install, the old version will be uninstalled while you install the new one, please remember not to interrupt while installing, if interrupted accidently, please uninstall the software first, and then try to reinstall it.</translation>
    </message>
</context>
<context>
    <name>TSettingGeneralWidget</name>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Auto login</source>
        <translation>Auto login</translation>
    </message>
    <message>
        <source>Auto run the program when device connected(administrator privilege needed)</source>
        <translation>Auto run the program when device connected (asks for the administrator password)</translation>
    </message>
    <message>
        <source>Popup login dialog when device connected</source>
        <translation>Popup login dialog when device connected</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>(Effect after restart program)</source>
        <translation>(Effect after restart program)</translation>
    </message>
    <message>
        <source>Local storage directory:</source>
        <translation>Local storage directory:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Please Login first</source>
        <translation>Please Login first</translation>
    </message>
    <message>
        <source>Select local storage directory</source>
        <translation>Select local storage directory</translation>
    </message>
</context>
<context>
    <name>TSettingPlayWidget</name>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Flash times</source>
        <translation>Flash times</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Always</translation>
    </message>
    <message>
        <source>Transparency</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>Opaque</source>
        <translation>Opaque</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>TSettingWidget</name>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>TShopMapManager</name>
    <message>
        <source>Request not sent</source>
        <translation>Request not sent</translation>
    </message>
</context>
<context>
    <name>TTextViewUI</name>
    <message>
        <source>size first</source>
        <translation>size first</translation>
    </message>
    <message>
        <source>small first</source>
        <translation>small first</translation>
    </message>
    <message>
        <source>size one</source>
        <translation>size one</translation>
    </message>
    <message>
        <source>small one</source>
        <translation>small one</translation>
    </message>
    <message>
        <source>size two</source>
        <translation>size two</translation>
    </message>
    <message>
        <source>small two</source>
        <translation>small two</translation>
    </message>
    <message>
        <source>size three</source>
        <translation>size three</translation>
    </message>
    <message>
        <source>small three</source>
        <translation>small three</translation>
    </message>
    <message>
        <source>size four</source>
        <translation>size four</translation>
    </message>
    <message>
        <source>small four</source>
        <translation>small four</translation>
    </message>
    <message>
        <source>size five</source>
        <translation>size five</translation>
    </message>
    <message>
        <source>small five</source>
        <translation>small five</translation>
    </message>
    <message>
        <source>size six</source>
        <translation>size six</translation>
    </message>
    <message>
        <source>small six</source>
        <translation>small six</translation>
    </message>
    <message>
        <source>size seven</source>
        <translation>size seven</translation>
    </message>
    <message>
        <source>size eight</source>
        <translation>size eight</translation>
    </message>
    <message>
        <source>BackgroundColor</source>
        <translation>BackgroundColor</translation>
    </message>
    <message>
        <source>TextColor</source>
        <translation>TextColor</translation>
    </message>
    <message>
        <source>FontFamily</source>
        <translation>FontFamily</translation>
    </message>
    <message>
        <source>FontSize</source>
        <translation>FontSize</translation>
    </message>
    <message>
        <source>FontStyle</source>
        <translation>FontStyle</translation>
    </message>
    <message>
        <source>Please input search content</source>
        <translation>Please input search content</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>prompt</translation>
    </message>
    <message>
        <source>At most display 100 found records!</source>
        <translation>At most display 100 found records!</translation>
    </message>
</context>
<context>
    <name>TTextViewerMainWindow</name>
    <message>
        <source>prompt</source>
        <translation>prompt</translation>
    </message>
    <message>
        <source>The text is larger than 64 MB; only its beginning is shown.</source>
        <translation>The text is larger than 64 MB; only its beginning is shown.</translation>
    </message>
</context>
<context>
    <name>TTokenManager</name>
    <message>
        <source>System busy</source>
        <translation>System busy</translation>
    </message>
    <message>
        <source>Invalid Response</source>
        <translation>Invalid Response</translation>
    </message>
</context>
<context>
    <name>TUpdateDialog</name>
    <message>
        <source>Software update</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>Downloading,please wait...</source>
        <translation>Downloading,please wait...</translation>
    </message>
</context>
<context>
    <name>TUserDeviceBindManager</name>
    <message>
        <source>Error %1</source>
        <translation>Error %1</translation>
    </message>
    <message>
        <source>Server exception</source>
        <translation>Server exception</translation>
    </message>
    <message>
        <source>Invalid Response</source>
        <translation>Invalid Response</translation>
    </message>
</context>
<context>
    <name>TVersionIconView</name>
    <message>
        <source>Downloaded</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>default</source>
        <translation>default</translation>
    </message>
    <message>
        <source>   </source>
        <translation>   </translation>
    </message>
    <message>
        <source>Undownload</source>
        <translation>Undownload</translation>
    </message>
</context>
<context>
    <name>TVersionUpdateWidget</name>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>Software upgrade tips</source>
        <translation>Software upgrade tips</translation>
    </message>
    <message>
        <source>Software version exist new version, whether to download upgrade?</source>
        <translation>Software version exist new version, whether to download upgrade?</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>Update download finished, install or not?</source>
        <translation>Update download finished, install or not?</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Install later</source>
        <translation>Install later</translation>
    </message>
    <message>
        <source>Software upgrade failure</source>
        <translation>Software upgrade failure</translation>
    </message>
    <message>
        <source>Install package download failed</source>
        <translation>Install package download failed</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>The update is saved as %1, but no installer launcher is set (UpdateLauncher in app.ini).</source>
        <translation>The update is saved as %1, but no installer launcher is set (UpdateLauncher in app.ini).</translation>
    </message>
</context>
<context>
    <name>TZAVDigitalFileManager</name>
    <message>
        <source>Load file failed</source>
        <translation>Load file failed</translation>
    </message>
    <message>
        <source>Invalid ZAV Code</source>
        <translation>Invalid ZAV Code</translation>
    </message>
    <message>
        <source>Play failed</source>
        <translation>Play failed</translation>
    </message>
</context>
<context>
    <name>TZavCodeWidget</name>
    <message>
        <source>Didn&apos;t find anything</source>
        <translation>Didn&apos;t find anything</translation>
    </message>
</context>
<context>
    <name>TZavDownloadTask</name>
    <message>
        <source>No enough space</source>
        <translation>No enough space</translation>
    </message>
    <message>
        <source>Connection exception, please connect again</source>
        <translation>Connection exception, please connect again</translation>
    </message>
</context>
<context>
    <name>TZavFlashPlayerWidget</name>
    <message>
        <source>This Flash item cannot be played.</source>
        <translation>This Flash item cannot be played.</translation>
    </message>
</context>
<context>
    <name>libplayer::TAudioPlayerWidget</name>
    <message>
        <source>Load Failed</source>
        <translation>Load Failed</translation>
    </message>
</context>
<context>
    <name>libplayer::TToolBar</name>
    <message>
        <source>Previous one</source>
        <translation>Previous one</translation>
    </message>
    <message>
        <source>Next one</source>
        <translation>Next one</translation>
    </message>
    <message>
        <source>Pause(Space)</source>
        <translation>Pause(Space)</translation>
    </message>
    <message>
        <source>Play(Space)</source>
        <translation>Play(Space)</translation>
    </message>
    <message>
        <source>Unmute(Ctrl + M)</source>
        <translation>Unmute(Ctrl + M)</translation>
    </message>
    <message>
        <source>Mute(Ctrl + M)</source>
        <translation>Mute(Ctrl + M)</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Exit Full Screen</translation>
    </message>
    <message>
        <source>First one</source>
        <translation>First one</translation>
    </message>
    <message>
        <source>Last one</source>
        <translation>Last one</translation>
    </message>
</context>
<context>
    <name>libplayer::TVideoPlayerWidget</name>
    <message>
        <source>Load Failed</source>
        <translation>Load Failed</translation>
    </message>
</context>
</TS>
